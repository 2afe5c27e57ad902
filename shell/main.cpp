#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmapCache>
#include <QTimer>

#include "controls/to_q_string.h"
#include "messages/service_message_runner.h"
#include "screens/form_view.h"
#include "screens/screen_factory.h"
#include "shell/document/busy_scope.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/qt_cue_player.h"
#include "shell/frame/qt_dialog_host.h"
#include "shell/frame/window_pump.h"
#include "shell/switch/settings_password_check.h"
#include "storage/activity_log.h"
#include "storage/device_folder.h"
#include "storage/settings_password.h"
#include "storage/settings_password_command.h"
#include "transport/background_work.h"
#include "transport/curl_library.h"
#include "wire/service_constants.h"

namespace {

// Reads the options before any window exists, so --help and --version work
// without a display.
std::filesystem::path ParseDeviceOption(int argc, char* argv[], bool& setSettingsPassword) {
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("harvo"));
    QCoreApplication::setApplicationVersion(harvo::ToQString(harvo::wire::kApplicationVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Harvo, the warehouse handheld client."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("The folder that stands for the handheld's root folder (default %1).")
            .arg(QString::fromStdString(harvo::DefaultDeviceRoot().string())),
        QStringLiteral("DIR"), QString::fromStdString(harvo::DefaultDeviceRoot().string()));
    parser.addOption(deviceOption);
    const QCommandLineOption passwordOption(
        QStringLiteral("set-settings-password"),
        QStringLiteral("Sets the password of the settings screen, read twice from the terminal "
                       "without echo (or as two lines of standard input), and exits."));
    parser.addOption(passwordOption);
    // An unknown option or one without its value gets the usage with the
    // message, not a window that ignores what was asked.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::cerr << "harvo: " << parser.errorText().toStdString() << "\n\n"
                  << parser.helpText().toStdString();
        std::exit(2);
    }
    if (parser.isSet(helpOption)) {
        parser.showHelp(0);
    }
    if (parser.isSet(versionOption)) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::cerr << "harvo: unexpected argument "
                  << parser.positionalArguments().first().toStdString() << "\n\n"
                  << parser.helpText().toStdString();
        std::exit(2);
    }
    setSettingsPassword = parser.isSet(passwordOption);
    return std::filesystem::absolute(parser.value(deviceOption).toStdString());
}

} // namespace

int main(int argc, char* argv[]) {
    bool setSettingsPassword = false;
    const std::filesystem::path device = ParseDeviceOption(argc, argv, setSettingsPassword);
    if (setSettingsPassword) {
        // No window: this works over a plain terminal or a script.
        harvo::SetDeviceRoot(device);
        return harvo::RunSetSettingsPassword(STDIN_FILENO, harvo::SettingsPassword(), std::cout,
                                             std::cerr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("harvo"));
    // The style caches the images of its buttons and combo boxes under their
    // palette, and the palette of every control on a new screen is its own:
    // no image is ever found again once its screen is gone, while the entries
    // and their keys outlive the cache's bound and grew the heap by some 2 KB
    // a screen over a shift. The images are drawn directly instead.
    QPixmapCache::setCacheLimit(0);

    std::error_code ignored;
    std::filesystem::create_directories(device, ignored);
    harvo::SetDeviceRoot(device);
    harvo::PrepareDeviceFolder(harvo::InstalledTranslationsDir(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())));

    harvo::CHarvoDoc doc;
    harvo::QtDialogHost dialogs;
    harvo::QtCuePlayer cues(
        doc, [&doc](std::string_view note) { harvo::WriteActivityLog(doc.storageLocation, note); });
    dialogs.SetCuePlayer([&cues](harvo::Cue cue) { cues.Play(cue); });
    harvo::ServiceConfig service;
    // The window keeps painting while a call waits for the server; the
    // dialog host drops the input that arrives meanwhile.
    service.whileWaiting = [] { harvo::PumpWindowEvents(); };
    harvo::ServiceMessageRunner messages(doc, dialogs, service);
    // The password hash is slow by design: the window keeps painting, and
    // drops input, while it is checked on a worker thread.
    const auto checkPassword = [&dialogs, &service](std::string_view typed) {
        const harvo::BusyScope busy(dialogs);
        const std::string password(typed);
        harvo::PasswordVerdict verdict = harvo::PasswordVerdict::Kind::Refused;
        harvo::RunWhileWaiting(service.whileWaiting,
                               [&] { verdict = harvo::CheckSettingsPassword(password); });
        return verdict;
    };
    harvo::CMainFrame frame(doc, messages, dialogs, harvo::CreateHarvoScreen, checkPassword);
    dialogs.SetWindow(&frame);
    dialogs.SetLowerKeyboard([&frame] { frame.SetInputPanel(harvo::InputPanelRequest::Lower); });
    dialogs.SetBusySign([&frame](bool busy) { frame.ShowBusy(busy); });
    dialogs.SetScanNotTaken([&frame] { frame.NoteScanNotTaken(); });
    dialogs.SetAfterModal([&frame] { frame.RestoreScreenInput(); });
    if (!frame.Start()) {
        return 1;
    }
    // The HTTP client is not needed for the first screen; it loads once the
    // event loop runs, beside it, so the first call finds it ready.
    QTimer::singleShot(0, [] { harvo::CurlLibrary::LoadInBackground(); });
    return app.exec();
}
