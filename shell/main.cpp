#include <filesystem>
#include <string>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include "messages/service_message_runner.h"
#include "screens/form_view.h"
#include "screens/screen_factory.h"
#include "shell/document/app_constants.h"
#include "shell/document/harvo_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/qt_dialog_host.h"
#include "shell/frame/window_pump.h"
#include "storage/device_folder.h"

namespace {} // namespace

namespace {

// Reads the options before any window exists, so --help and --version work
// without a display.
std::filesystem::path ParseDeviceOption(int argc, char* argv[]) {
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("harvo"));
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(harvo::AppConstants::strVersion.data(),
                          static_cast<qsizetype>(harvo::AppConstants::strVersion.size())));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Harvo, the warehouse handheld client."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption deviceOption(
        QStringLiteral("device"),
        QStringLiteral("The folder that stands for the handheld's root folder (default %1).")
            .arg(QString::fromStdString(harvo::DefaultDeviceRoot().string())),
        QStringLiteral("DIR"), QString::fromStdString(harvo::DefaultDeviceRoot().string()));
    parser.addOption(deviceOption);
    parser.process(options);
    return std::filesystem::absolute(parser.value(deviceOption).toStdString());
}

} // namespace

int main(int argc, char* argv[]) {
    const std::filesystem::path device = ParseDeviceOption(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("harvo"));

    std::error_code ignored;
    std::filesystem::create_directories(device, ignored);
    harvo::SetDeviceRoot(device);
    harvo::InstallTranslationFiles(harvo::InstalledTranslationsDir(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())));

    harvo::CHarvoDoc doc;
    harvo::QtDialogHost dialogs;
    harvo::ServiceConfig service;
    // The window keeps painting while a call waits for the server; the busy
    // dialog host drops the input that arrives meanwhile.
    service.whileWaiting = [] { harvo::PumpWindowEvents(); };
    harvo::ServiceMessageRunner messages(doc, dialogs, service);
    // FIXME: the installation's settings password (its default "386") moves to
    // the password file beside the settings file once the store for it exists.
    harvo::CMainFrame frame(doc, messages, dialogs, harvo::CreateHarvoScreen,
                            [](std::string_view typed) { return typed == "386"; });
    dialogs.SetWindow(&frame);
    dialogs.SetLowerKeyboard([&frame] { frame.SetInputPanel(harvo::InputPanelRequest::Lower); });
    if (!frame.Start()) {
        return 1;
    }
    return app.exec();
}
