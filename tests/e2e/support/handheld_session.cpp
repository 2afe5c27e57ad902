/*
 * Runs a harvo-server child process over a SQLite file in a scratch folder and drives the real
 * main frame against it with key events and mouse clicks. Construction has a fixed order: the
 * server needs the database path, the settings file needs the server's port, and the frame needs
 * the message runner. Scan, Type, PressKey, Press and ChooseAction end in Settle, which runs the
 * rounds of event handling in which the screens react, so a test can look at the outcome as soon
 * as they return. Results are read from the frame's current screen or, through a second and
 * read-only connection, from the server's database.
 */
#include "e2e/support/handheld_session.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "child_server.h"
#include "gui/modal_activation.h"
#include "screens/form_view.h"
#include "screens/screen_factory.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/menu_bar.h"
#include "storage/code_page.h"
#include "storage/device_folder.h"

namespace harvo::test {

namespace fs = std::filesystem;

namespace {

std::string SettingsFileText(const HandheldSession::Options& options, std::uint16_t port) {
    // The escapes give one backslash and then a line end, so the value is "\" and the next key
    // starts on its own line.
    return "Storagelocation=\\\n"
           "Language=" +
           options.language +
           "\n"
           "ShowScreenKeyboard=" +
           options.showScreenKeyboard +
           "\n"
           "PlantCode=" +
           options.plantCode +
           "\n"
           "PDA=" +
           options.deviceCode +
           "\n"
           "HostIP=127.0.0.1\n"
           "PortNumber=" +
           std::to_string(port) +
           "\n"
           "WarPath=zevgenericwebservice\n";
}

// Loopback answers in milliseconds; a hung exchange should fail the test soon
// rather than after the handheld's minutes.
ServiceConfig ShortTimeouts() {
    ServiceConfig config;
    config.connectTimeout = std::chrono::seconds(5);
    config.requestTimeout = std::chrono::seconds(20);
    return config;
}

// The Qt key of a printable ASCII character, as a keyboard or a wedge scanner
// reports it: letters by their capital.
int KeyOf(char c) {
    // Qt's key codes for printable ASCII equal the character codes of the capitals: 'a' gives 65,
    // which is Qt::Key_A, while '7' stays 55.
    const QChar ch = QChar::fromLatin1(c);
    return ch.toUpper().unicode();
}

} // namespace

HandheldSession::ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the six X in place, so it needs a writable string, and afterwards the
    // pattern holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "harvo-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for the server");
    }
    path = pattern;
}

HandheldSession::ScratchFolder::~ScratchFolder() {
    // The overload with an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

HandheldSession::HandheldSession() : HandheldSession(Options{}) {}

// The members' order in the class matters: m_scratch is built before the path taken from it, and
// m_server is destroyed before m_scratch removes the folder with the database and the log.
HandheldSession::HandheldSession(const Options& options)
    : m_databasePath(m_scratch.path / "warehouse.db") {
    // Port 0 lets the system pick a free port, so the settings file can be written only once
    // m_server->port() is known.
    std::vector<std::string> arguments{"--db", m_databasePath.string(), "--listen", "127.0.0.1:0"};
    // The callback gets a path in a new, empty folder and has to create the file itself. StockAt
    // and PlantStock count only the plant DEMO, so a database without it gives them 0.
    if (options.prepareDatabase) {
        options.prepareDatabase(m_databasePath);
    } else {
        arguments.push_back("--demo");
    }
    m_server =
        std::make_unique<server::testing::ChildServer>(arguments, m_scratch.path / "server.log");
    // The settings file is Windows-1252, as the handheld writes it.
    m_device.writeFile("\\Program Files\\Harvo\\Harvo.properties",
                       Utf8ToWindows1252(SettingsFileText(options, m_server->port())));
    InstallTranslationFiles(fs::path(SourceDir()) / "resources" / "translations");

    // Every modal leaves the window without the activation, as on the kiosk.
    m_dialogs.SetWhileOpen(TakeActivationAsARealModal);
    m_runner = std::make_unique<ServiceMessageRunner>(m_doc, m_dialogs, ShortTimeouts());
    // The last argument accepts exactly the text "386" and refuses anything else.
    m_frame = std::make_unique<CMainFrame>(m_doc, *m_runner, m_dialogs, CreateHarvoScreen,
                                           [](std::string_view typed) { return typed == "386"; });
    // A throw here skips the session's own destructor, but the members already built are still
    // destroyed in reverse order, so the server and the folder go too.
    if (!m_frame->Start()) {
        throw std::runtime_error("the start screen could not be created");
    }
    m_frame->activateWindow();
    // Keys go to the focused widget of the active window. The failure is recorded without leaving,
    // since gtest's fatal assertions return from the function and cannot be used in a constructor.
    if (!QTest::qWaitForWindowActive(m_frame.get())) {
        ADD_FAILURE() << "the handheld's window never became active";
    }
    Settle();
}

HandheldSession::~HandheldSession() {
    // The frame goes first, while the runner, dialogs, document and server it works with still
    // exist; Settle then carries out the deletions it left queued, before the application object
    // goes.
    m_frame.reset();
    Settle();
}

std::uint16_t HandheldSession::port() const {
    return m_server->port();
}

void HandheldSession::StopServer() {
    m_server->Signal(SIGTERM);
}

int HandheldSession::CurrentScreen() const {
    return m_frame->CurrentSoftKeySet();
}

CFormView& HandheldSession::Screen() const {
    // A screen must be shown, as the pointer is not checked. Control and FocusedControlId also
    // cope with having none.
    return *m_frame->currentScreen();
}

QWidget* HandheldSession::Control(int id) const {
    CFormView* screen = m_frame->currentScreen();
    return screen != nullptr ? screen->Control(id) : nullptr;
}

int HandheldSession::FocusedControlId() const {
    CFormView* screen = m_frame->currentScreen();
    if (screen == nullptr) {
        return -1;
    }
    for (const auto& [id, control] : screen->Controls()) {
        if (control == QApplication::focusWidget()) {
            return id;
        }
    }
    // Also the answer when the focus is outside the screen's own controls, for instance in an open
    // menu.
    return -1;
}

void HandheldSession::QueueKey(int key, const QString& text) {
    // Posted to the window, not to a widget: the window hands each key to the
    // widget focused at the moment it is handled, as with a real keyboard.
    QWindow* window = m_frame->windowHandle();
    // postEvent takes ownership of the events, so they must come from new and are not deleted
    // here.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(window,
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void HandheldSession::QueueText(std::string_view text) {
    for (const char c : text) {
        // Each of the two characters is an Enter of its own, so "\r\n" presses it twice.
        if (c == '\r' || c == '\n') {
            QueueKey(Qt::Key_Return, QStringLiteral("\r"));
        } else {
            QueueKey(KeyOf(c), QString(QChar::fromLatin1(c)));
        }
    }
}

void HandheldSession::Scan(std::string_view code) {
    QueueText(code);
    QueueKey(Qt::Key_Return, QStringLiteral("\r"));
    Settle();
}

void HandheldSession::Type(std::string_view text) {
    QueueText(text);
    Settle();
}

void HandheldSession::PressKey(int key) {
    QueueKey(key, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    Settle();
}

void HandheldSession::Press(int id) {
    QWidget* button = Control(id);
    if (button == nullptr) {
        ADD_FAILURE() << "no control " << id << " on screen " << CurrentScreen();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    Settle();
}

bool HandheldSession::ChooseAction(unsigned command) {
    QMenu& menu = *m_frame->ActionMenu();
    QToolButton& button = *m_frame->menuBar()->Button(CMenuBar::kActionButton);
    // A pop-up like the one the button opens, without the button's own
    // modal loop: the focused control sees the focus leave for the menu and
    // come back when it closes.
    menu.popup(button.mapToGlobal(QPoint(0, 0)));
    Settle();
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
        // A separator carries no data and would read as command 0, hence the extra check. If two
        // items share a command, the last one is taken.
        if (!action->isSeparator() && action->data().toUInt() == command) {
            chosen = action;
        }
    }
    if (chosen == nullptr || !chosen->isEnabled()) {
        menu.hide();
        Settle();
        return false;
    }
    // actionGeometry is in the menu's own coordinates, so the click goes to the menu, which must
    // still be open.
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(chosen).center());
    Settle();
    return true;
}

void HandheldSession::Settle() {
    // Events posted while others are handled (a screen change's deferred
    // deletion among them) are handled in the next round.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletions need this explicit call: outside a running event loop the general
        // calls leave them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool HandheldSession::WaitForScreen(ScreenNumber screen, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (true) {
        // The screen is checked before the deadline, so even a time-out of 0 gets one full round
        // and a screen that comes at the last moment still counts.
        Settle();
        if (CurrentScreen() == ToIndex(screen) && m_frame->currentScreen() != nullptr) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

QString HandheldSession::SaveScreenshot(const std::string& name) {
    Settle();
    const QString dir = QString::fromStdString(BinaryDir()) + QStringLiteral("/screenshots");
    if (!QDir().mkpath(dir)) {
        return {};
    }
    const QString path =
        dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    return Snapshot(*m_frame).save(path) ? path : QString();
}

std::int64_t HandheldSession::QueryInteger(std::string_view sql,
                                           const std::vector<std::string>& parameters) {
    sqlite3* db = nullptr;
    // On failure SQLite usually still hands back a connection, which holds the error text and has
    // to be closed.
    if (sqlite3_open_v2(m_databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << m_databasePath << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return -1;
    }
    // The server may be writing at this moment; SQLite then retries for up to 5 seconds instead of
    // failing at once with a busy error.
    sqlite3_busy_timeout(db, 5000);
    std::int64_t value = -1;
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a null character.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db);
    } else {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite counts parameters from 1, so parameters[0] fills ?1.
            sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(),
                              static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
        }
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        } else {
            ADD_FAILURE() << "no row for " << sql << " (" << sqlite3_errmsg(db) << ")";
        }
    }
    // The statement must go before the connection, which sqlite3_close would otherwise refuse to
    // close. After a failed prepare it is null, and finalizing null does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

std::int64_t HandheldSession::StockAt(std::string_view locationCode) {
    // A sum without GROUP BY gives one row even when nothing matches, and COALESCE makes its NULL
    // a 0, so an unknown location code reads as 0 and not as a failure.
    return QueryInteger("SELECT COALESCE(SUM(s.quantity), 0) FROM stock_lines s "
                        "JOIN locations l ON l.id = s.location_id "
                        "JOIN plants p ON p.id = l.plant_id "
                        "WHERE p.code = 'DEMO' AND l.scan_code = ?1",
                        {std::string(locationCode)});
}

std::int64_t HandheldSession::PlantStock() {
    return QueryInteger("SELECT COALESCE(SUM(s.quantity), 0) FROM stock_lines s "
                        "JOIN locations l ON l.id = s.location_id "
                        "JOIN plants p ON p.id = l.plant_id WHERE p.code = 'DEMO'");
}

} // namespace harvo::test
