/*
 * Sets up and drives all that a display test needs: a scratch folder, an X display, the server, a
 * delaying proxy if asked for, and the client. They start in that order because the client's
 * settings need the port and its environment the display's name. Tests act by keys and taps and
 * read the outcome from windows, pixels, log files and the database. Waits on the client go
 * through WaitUntil, which repeats a condition and, when time runs out, records a test failure
 * with a screenshot. The destructor keeps a failed case's evidence before it stops everything in
 * reverse order.
 */
#include "display/support/display_handheld.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "display/support/child_process.h"
#include "display/support/delaying_proxy.h"

extern char** environ;

namespace harvo::display {

namespace fs = std::filesystem;

namespace {

// Where the menu bar's buttons sit in the 240 x 320 window.
constexpr int kMenuBarY = 307;
constexpr int kAppMenuButtonX = 16;
constexpr int kActionMenuButtonX = 62;
constexpr int kHelpMenuButtonX = 217;
// Where the pointer rests between taps: on the root window, off the client.
constexpr int kParkX = DisplayHandheld::kScreenWidth - 20;
constexpr int kParkY = DisplayHandheld::kScreenHeight - 20;

// Without the variable, the folder is two levels above the running executable: /build/bin/tests
// gives /build.
fs::path BinaryDir() {
    if (const char* binary = std::getenv("HARVO_BINARY_DIR")) {
        return binary;
    }
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The port is the one the client shall connect to: the proxy's when answers are delayed, otherwise
// the server's own.
std::string SettingsFileText(std::uint16_t port, const DisplayHandheld::Options& options) {
    return "Storagelocation=\\\n"
           "Language=" +
           options.language +
           "\n"
           "ShowScreenKeyboard=" +
           options.showScreenKeyboard +
           "\n"
           "PlantCode=DEMO\n"
           "PDA=HH01\n"
           "HostIP=127.0.0.1\n"
           "PortNumber=" +
           std::to_string(port) +
           "\n"
           "WarPath=zevgenericwebservice\n";
}

// A file that cannot be opened reads as an empty text, so a log not yet written is no error here.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) {
        return "unknown";
    }
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

DisplayHandheld::DisplayHandheld() : DisplayHandheld(Options{}) {}

DisplayHandheld::DisplayHandheld(const Options& options) {
    std::string pattern = (fs::temp_directory_path() / "harvo-display-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_scratch = pattern;
    // What an earlier run of this case left.
    std::error_code ignored;
    fs::remove_all(ArtifactDir(), ignored);
    m_device = m_scratch / "device";
    m_database = m_scratch / "warehouse.db";
    fs::create_directories(m_device / "Program Files" / "Harvo");

    m_display = std::make_unique<XDisplay>(kScreenWidth, kScreenHeight, m_scratch / "xvfb.log");
    // Port 0 lets the system choose a free one, so cases running side by side do not collide;
    // StartServer reads back which it was.
    StartServer("127.0.0.1:0", {"--demo"});
    std::uint16_t clientPort = m_port;
    if (options.answerDelay.count() > 0) {
        m_proxy = std::make_unique<DelayingProxy>(m_port, options.answerDelay);
        clientPort = m_proxy->port();
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the client starts.
    std::ofstream(m_device / "Program Files" / "Harvo" / "Harvo.properties", std::ios::binary)
        << SettingsFileText(clientPort, options);
    ParkPointer();
    StartClient();
}

DisplayHandheld::~DisplayHandheld() {
    // This must come before anything stops: the last screenshot needs the display with the
    // client's window on it, and the logs lie in the scratch folder deleted below.
    if (::testing::Test::HasFailure()) {
        KeepArtifacts();
    }
    StopClient();
    m_proxy.reset();
    m_server.reset();
    m_display.reset();
    std::error_code ignored;
    fs::remove_all(m_scratch, ignored);
}

void DisplayHandheld::StartServer(const std::string& address,
                                  const std::vector<std::string>& extra) {
    ChildProcess::Options options;
    options.arguments = {(BinaryDir() / "bin" / "harvo-server").string(), "--db",
                         m_database.string(), "--listen", address};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    // Each start gets a log of its own; ChildProcess empties the file it opens, so a shared name
    // would lose the text of the earlier run.
    options.log = m_scratch / ("server-" + std::to_string(++m_serverStarts) + ".log");
    options.captureOutput = true;
    m_server = std::make_unique<ChildProcess>(options);
    // The first line is the address the server bound.
    const std::optional<std::string> listening = m_server->ReadLine(kDefaultTimeout);
    const std::size_t colon = listening ? listening->rfind(':') : std::string::npos;
    if (colon == std::string::npos) {
        throw std::runtime_error("harvo-server did not start; see " + options.log.string());
    }
    m_port = static_cast<std::uint16_t>(std::stoi(listening->substr(colon + 1)));
}

// -1 means that there is no proxy to count, as distinct from a proxy that saw 0 requests.
int DisplayHandheld::requestsSent() const {
    return m_proxy ? m_proxy->requests() : -1;
}

void DisplayHandheld::StopServer() {
    m_server.reset();
}

// Takes the old port again, because the client's settings or the proxy still point to it, and the
// same database file. Call StopServer first: StartServer launches the new process before its
// assignment lets go of the old one.
void DisplayHandheld::StartServerAgain() {
    StartServer("127.0.0.1:" + std::to_string(m_port), {});
}

void DisplayHandheld::StartClient() {
    if (clientRunning()) {
        throw std::runtime_error("the client already runs");
    }
    ChildProcess::Options options;
    options.arguments = {(BinaryDir() / "bin" / "harvo").string(), "--device", m_device.string()};
    // The client shows on this display only, through the X11 platform.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
            variable.starts_with("QT_QPA_PLATFORM=")) {
            continue;
        }
        options.environment.emplace_back(variable);
    }
    options.environment.push_back("DISPLAY=" + m_display->name());
    options.environment.push_back("QT_QPA_PLATFORM=xcb");
    options.log = m_scratch / ("client-" + std::to_string(++m_clientStarts) + ".log");
    m_client = std::make_unique<ChildProcess>(options);
    if (!WaitForMainWindowFocus("the client started")) {
        throw std::runtime_error("the client's window never got the keyboard focus");
    }
}

void DisplayHandheld::StopClient() {
    m_client.reset();
}

bool DisplayHandheld::clientRunning() const {
    return m_client && m_client->running();
}

// Poll gives the status only once, in the look that reaps the child, and from then on the client
// no longer counts as running. So the same look stores the status and ends the wait. If no client
// runs to begin with, the wait ends at once without a status.
std::optional<int> DisplayHandheld::WaitForClientExit(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    const bool ended = WaitUntil(
        "the client to end",
        [&] {
            if (m_client) {
                status = m_client->Poll();
            }
            return !clientRunning();
        },
        timeout);
    return ended ? status : std::nullopt;
}

std::optional<TopLevel> DisplayHandheld::MainWindow() const {
    for (const TopLevel& window : m_display->MappedTopLevels()) {
        // The name alone is not enough: a popup is ruled out by override-redirect, and a dialog of
        // the same name by the window it is transient for.
        if (!window.overrideRedirect && window.transientFor == 0 && window.name == "Harvo") {
            return window;
        }
    }
    return std::nullopt;
}

// Found by exclusion: the first mapped window that is neither a popup nor the main window.
// transientFor is not asked, so a dialog without an owner counts as well.
std::optional<TopLevel> DisplayHandheld::Dialog() const {
    const std::optional<TopLevel> main = MainWindow();
    for (const TopLevel& window : m_display->MappedTopLevels()) {
        if (window.overrideRedirect || (main && window.id == main->id)) {
            continue;
        }
        return window;
    }
    return std::nullopt;
}

std::optional<TopLevel> DisplayHandheld::Popup() const {
    for (const TopLevel& window : m_display->MappedTopLevels()) {
        if (window.overrideRedirect) {
            return window;
        }
    }
    return std::nullopt;
}

bool DisplayHandheld::MainWindowHasFocus() const {
    const std::optional<TopLevel> main = MainWindow();
    return main && m_display->FocusWindow() == main->id;
}

bool DisplayHandheld::WaitForMainWindowFocus(std::string_view after) {
    // Twice in a row: between two dialogs the main window may have the focus
    // for an instant.
    int seen = 0;
    return WaitUntil(
        std::string("the main window to have the keyboard focus after ") + std::string(after), [&] {
            // A look that finds a dialog, or the focus elsewhere, starts the count again from 0.
            seen = !Dialog() && MainWindowHasFocus() ? seen + 1 : 0;
            return seen >= 2;
        });
}

std::optional<TopLevel> DisplayHandheld::WaitForDialog(std::string_view caption) {
    std::optional<TopLevel> found;
    const std::string what = caption.empty()
                                 ? std::string("a dialog with the keyboard focus")
                                 : "the dialog \"" + std::string(caption) + "\" with the focus";
    WaitUntil(what, [&] {
        found = Dialog();
        // The focus is part of the condition because keys go to the focused window; a dialog that
        // is only mapped would miss them.
        return found && m_display->FocusWindow() == found->id &&
               (caption.empty() || found->name == caption);
    });
    if (found && m_display->FocusWindow() != found->id) {
        return std::nullopt;
    }
    return found;
}

// The key is sent only once a dialog has the focus. With Then::MainWindow the step ends when the
// focus is back on the main window and the call is over, otherwise when a different dialog has the
// focus.
bool DisplayHandheld::AnswerDialog(std::string_view keysymName, std::string_view what, Then then) {
    const std::optional<TopLevel> dialog = WaitForDialog();
    if (!dialog) {
        return false;
    }
    DeliberateKey(keysymName);
    if (then == Then::MainWindow) {
        return WaitForMainWindowFocus(what) && WaitForIdle(what);
    }
    return WaitUntil(std::string("another dialog with the focus after ") + std::string(what), [&] {
        const std::optional<TopLevel> next = Dialog();
        // The id is compared because the answered dialog may still be mapped for a moment after
        // the key.
        return next && next->id != dialog->id && m_display->FocusWindow() == next->id;
    });
}

// Tab moves off the button focused at first, so Yes must be one Tab away from it. The dialog stays
// open meanwhile, and AnswerDialog finds it again and presses Return.
bool DisplayHandheld::AnswerYes(std::string_view what, Then then) {
    if (!WaitForDialog()) {
        return false;
    }
    DeliberateKey("Tab");
    return AnswerDialog("Return", what, then);
}

namespace {

// The title strip's busy sign, where neither the title nor the time stands.
constexpr int kBusyX = 120;
constexpr int kBusyY = 4;
constexpr Rgb kBusySign{255, 170, 0};

} // namespace

// A single pixel is compared exactly, so a change of the sign's colour or place must be followed
// in the constants above.
bool DisplayHandheld::Busy() const {
    return PixelAt(kBusyX, kBusyY) == kBusySign;
}

// A dialog counts as the end too, so a step whose answer opens a message returns and the caller
// can answer it.
bool DisplayHandheld::WaitForIdle(std::string_view what) {
    return WaitUntil(std::string("the call to end (") + std::string(what) + ")",
                     [&] { return !Busy() || Dialog().has_value(); });
}

// The screen is looked at about every 5 ms, so a shorter call can pass unseen; a delayed answer
// keeps the sign up long enough.
bool DisplayHandheld::WaitForBusy(std::string_view what) {
    return WaitUntil(std::string("the busy sign (") + std::string(what) + ")",
                     [&] { return Busy(); });
}

std::optional<TopLevel> DisplayHandheld::WaitForPopup() {
    std::optional<TopLevel> found;
    WaitUntil("a popup menu", [&] {
        found = Popup();
        return found.has_value();
    });
    return found;
}

// The newline ends the code, as the Enter of a scanner does.
void DisplayHandheld::Scan(std::string_view code) {
    std::string keys(code);
    keys.push_back('\n');
    m_display->TypeSpaced(keys, 1);
}

void DisplayHandheld::ParkPointer() {
    m_display->MovePointer(kParkX, kParkY);
}

// Turns window coordinates into screen coordinates. Without a main window the offset is 0,0.
void DisplayHandheld::TapWindow(int x, int y) {
    const std::optional<TopLevel> main = MainWindow();
    const int left = main ? main->geometry.x : 0;
    const int top = main ? main->geometry.y : 0;
    TapScreen(left + x, top + y);
}

void DisplayHandheld::TapScreen(int x, int y) {
    m_display->Tap(x, y);
    // The pointer leaves the client again, so it does not hover over whatever opens at that spot
    // next.
    ParkPointer();
}

bool DisplayHandheld::ChooseActionMenuItem(int index, int items, std::string_view what) {
    TapWindow(kActionMenuButtonX, kMenuBarY);
    const std::optional<TopLevel> popup = WaitForPopup();
    if (!popup) {
        return false;
    }
    // The Action menu holds the screen's soft keys only, items of one height
    // without separators.
    const int itemHeight = popup->geometry.height / items;
    TapScreen(popup->geometry.x + popup->geometry.width / 2,
              popup->geometry.y + itemHeight * index + itemHeight / 2);
    return WaitUntil(std::string("the Action menu to close after ") + std::string(what),
                     [&] { return !Popup(); });
}

bool DisplayHandheld::ChooseAppMenuItemByKeys(int downs, std::string_view what) {
    return ChooseMenuItemByKeys(kAppMenuButtonX, downs, what);
}

bool DisplayHandheld::ChooseHelpMenuItemByKeys(int downs, std::string_view what) {
    return ChooseMenuItemByKeys(kHelpMenuButtonX, downs, what);
}

// The popup has to be there before the first Down, or the keys would go to the screen beneath. The
// entry is chosen by the number of presses, so a change in the menu's order changes downs.
bool DisplayHandheld::ChooseMenuItemByKeys(int buttonX, int downs, std::string_view what) {
    TapWindow(buttonX, kMenuBarY);
    if (!WaitForPopup()) {
        return false;
    }
    for (int i = 0; i < downs; ++i) {
        Key("Down");
    }
    Key("Return");
    return WaitUntil("the menu to close after " + std::string(what), [&] { return !Popup(); });
}

Screenshot DisplayHandheld::CaptureWindow() const {
    const std::optional<TopLevel> main = MainWindow();
    // 240 x 320 stands in when no main window is mapped, so that a failure can still be pictured.
    return CaptureWindow(
        Rect{0, 0, main ? main->geometry.width : 240, main ? main->geometry.height : 320});
}

// Both the area and the result use window coordinates. With the window at 30,40, its pixel 5,6 is
// captured at 35,46 of the screen, and WithOrigin lets the caller read it as At(5, 6).
Screenshot DisplayHandheld::CaptureWindow(const Rect& area) const {
    const std::optional<TopLevel> main = MainWindow();
    const int left = main ? main->geometry.x : 0;
    const int top = main ? main->geometry.y : 0;
    return m_display->Capture(Rect{left + area.x, top + area.y, area.width, area.height})
        .WithOrigin(area.x, area.y);
}

Rgb DisplayHandheld::PixelAt(int x, int y) const {
    return CaptureWindow(Rect{x, y, 1, 1}).At(x, y);
}

bool DisplayHandheld::WaitForPixel(int x, int y, Rgb colour, std::string_view what) {
    Rgb last;
    const bool seen = WaitUntil(what, [&] {
        last = PixelAt(x, y);
        return last == colour;
    });
    // WaitUntil has already reported the time-out; this adds the colour last seen, which helps to
    // tell a refused input from a screen that never came.
    if (!seen) {
        ADD_FAILURE() << "the pixel at " << x << "," << y << " is " << last.red << " " << last.green
                      << " " << last.blue << ", expected " << colour.red << " " << colour.green
                      << " " << colour.blue;
    }
    return seen;
}

fs::path DisplayHandheld::ArtifactDir() const {
    return BinaryDir() / "display-artifacts" / TestName();
}

void DisplayHandheld::SaveScreenshot(std::string_view name) const {
    CaptureWindow().SavePng(ArtifactDir() / (std::string(name) + ".png"));
}

DisplayHandheld::LogMark DisplayHandheld::Mark(std::string_view logName) const {
    return MarkFile(fs::path("Harvo_XML") / "Log" / std::string(logName));
}

// Records how a file stands now, for Changed to compare with later. A missing file leaves existed
// false, so its first writing counts as a change.
DisplayHandheld::LogMark DisplayHandheld::MarkFile(const fs::path& relative) const {
    LogMark mark;
    mark.name = relative.string();
    struct stat info {};
    const fs::path path = m_device / relative;
    if (stat(path.c_str(), &info) == 0) {
        mark.existed = true;
        mark.inode = info.st_ino;
        // In nanoseconds, so 2 s and 5 ns give 2000000005; whole seconds would not tell two quick
        // writes apart.
        mark.modified =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        mark.size = info.st_size;
    }
    return mark;
}

bool DisplayHandheld::Changed(const LogMark& mark) const {
    const LogMark now = MarkFile(mark.name);
    // A new inode shows a file that was replaced, the time or size one rewritten in place. A file
    // that has gone does not count as changed.
    return now.existed && (!mark.existed || now.inode != mark.inode ||
                           now.modified != mark.modified || now.size != mark.size);
}

// Once the file has changed, the wait for idle keeps the next keys back until the call has ended.
bool DisplayHandheld::WaitForLog(const LogMark& mark, std::string_view what) {
    return WaitUntil("the client to write " + mark.name + " (" + std::string(what) + ")",
                     [&] { return Changed(mark); }) &&
           WaitForIdle(what);
}

std::string DisplayHandheld::ReadLog(std::string_view logName) const {
    return ReadFile(m_device / "Harvo_XML" / "Log" / std::string(logName));
}

// Searches the plain text without parsing it: first for an attribute, then for an element, the
// first match winning. Escaped characters come back as written.
std::optional<std::string> DisplayHandheld::LogValue(std::string_view logName,
                                                     std::string_view name) const {
    const std::string text = ReadLog(logName);
    // An attribute: name="value".
    const std::string attribute = " " + std::string(name) + "=\"";
    // The space in front makes the name match from its start: a search for Qty passes over
    // MaxQty="3".
    if (const std::size_t at = text.find(attribute); at != std::string::npos) {
        const std::size_t start = at + attribute.size();
        const std::size_t end = text.find('"', start);
        if (end != std::string::npos) {
            return text.substr(start, end - start);
        }
    }
    // An element: <name ...>value</name>.
    const std::string open = "<" + std::string(name);
    for (std::size_t at = text.find(open); at != std::string::npos;
         at = text.find(open, at + open.size())) {
        const char after = at + open.size() < text.size() ? text[at + open.size()] : '\0';
        // The next character must end the name: a search for Qty passes over <QtyPicked> and goes
        // on behind it.
        if (after != ' ' && after != '>') {
            continue;
        }
        const std::size_t start = text.find('>', at);
        const std::size_t end = start == std::string::npos ? start : text.find('<', start);
        if (end != std::string::npos) {
            return text.substr(start + 1, end - start - 1);
        }
    }
    return std::nullopt;
}

// Gives the first column of the first row, or nothing when there is no row or the value is NULL. A
// failure to open or prepare gives nothing too, but also fails the test. Parameters are bound as
// text, the first to ?1.
std::optional<std::int64_t>
DisplayHandheld::QueryInteger(std::string_view sql,
                              const std::vector<std::string>& parameters) const {
    sqlite3* db = nullptr;
    std::optional<std::int64_t> result;
    if (sqlite3_open_v2(m_database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << m_database << ": " << sqlite3_errmsg(db);
        // SQLite usually hands out a handle even when opening fails, so it is closed on this path
        // as well.
        sqlite3_close(db);
        return result;
    }
    // The server may be writing to the same file; a lock is waited out for up to 5 seconds instead
    // of failing the query at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return result;
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        result = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// An empty product or size drops its condition, so the sum covers all products or sizes at the
// location. No stock gives 0 through COALESCE, while -1 means that the query itself failed.
std::int64_t DisplayHandheld::StockAt(std::string_view locationCode, std::string_view product,
                                      std::string_view size) const {
    return QueryInteger("SELECT COALESCE(SUM(s.quantity), 0) FROM stock_lines s "
                        "JOIN locations l ON l.id = s.location_id "
                        "JOIN products p ON p.id = s.product_id "
                        "JOIN sizes z ON z.id = s.size_id "
                        "WHERE l.scan_code = ?1 AND (?2 = '' OR p.code = ?2) "
                        "AND (?3 = '' OR z.code = ?3)",
                        {std::string(locationCode), std::string(product), std::string(size)})
        .value_or(-1);
}

std::int64_t DisplayHandheld::UniqueItemsPresentAt(std::string_view locationCode) const {
    return QueryInteger("SELECT COUNT(*) FROM unique_items u "
                        "JOIN stock_lines s ON s.id = u.stock_line_id "
                        "JOIN locations l ON l.id = s.location_id "
                        "WHERE l.scan_code = ?1 AND u.present = 1",
                        {std::string(locationCode)})
        .value_or(-1);
}

// Each look runs the query anew on a new connection, so it sees what the server has committed
// meanwhile. A result of no row or NULL equals no expected number, not even 0.
bool DisplayHandheld::WaitForQuery(std::string_view sql, const std::vector<std::string>& parameters,
                                   std::int64_t expected, std::string_view what) {
    std::optional<std::int64_t> last;
    const bool held = WaitUntil(what, [&] {
        last = QueryInteger(sql, parameters);
        return last == expected;
    });
    if (!held) {
        ADD_FAILURE() << sql << " gave " << (last ? std::to_string(*last) : "no row")
                      << ", expected " << expected;
    }
    return held;
}

// The condition comes before the clock, so it is tried at least once, even with a time-out of 0,
// and once more after the last pause. It is called repeatedly, and callers use that to count looks
// or store what they found. A time-out does not throw; the caller must heed the false.
bool DisplayHandheld::WaitUntil(std::string_view what, const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        // The pause between two looks at the condition, not a wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Numbered, so that several time-outs in one case do not overwrite each other's picture.
    const std::string shot = "timeout-" + std::to_string(++m_failureShots);
    SaveScreenshot(shot);
    ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
                  << DescribeState() << "\nscreenshot: " << (ArtifactDir() / (shot + ".png"));
    return false;
}

// Reports the focus and the mapped windows because the window waits judge by these two.
std::string DisplayHandheld::DescribeState() const {
    std::ostringstream out;
    const unsigned long focus = m_display->FocusWindow();
    out << "keyboard focus: ";
    if (focus == XDisplay::kPointerRoot) {
        out << "PointerRoot";
    } else if (focus == m_display->RootId()) {
        out << "the root window";
    } else if (focus == 0) {
        out << "none";
    } else {
        out << "0x" << std::hex << focus << std::dec;
    }
    out << "\nmapped top-level windows:";
    for (const TopLevel& window : m_display->MappedTopLevels()) {
        out << "\n  0x" << std::hex << window.id << std::dec << " \"" << window.name << "\" "
            << window.geometry.width << "x" << window.geometry.height << "+" << window.geometry.x
            << "+" << window.geometry.y << (window.overrideRedirect ? " popup" : "")
            << (window.transientFor != 0 ? " dialog" : "");
    }
    if (!clientRunning()) {
        out << "\nthe client is not running";
    }
    return out.str();
}

std::string DisplayHandheld::ReadSettingsFile() const {
    return ReadFile(m_device / "Program Files" / "Harvo" / "Harvo.properties");
}

// Errors in copying are passed over: this runs during destruction, and a case that failed early
// may have no log folder yet. Whatever exists is still kept.
void DisplayHandheld::KeepArtifacts() {
    const fs::path dir = ArtifactDir();
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    CaptureWindow().SavePng(dir / "last.png");
    for (const auto& entry : fs::directory_iterator(m_scratch, ignored)) {
        if (entry.path().extension() == ".log") {
            fs::copy_file(entry.path(), dir / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ignored);
        }
    }
    fs::copy(m_device / "Harvo_XML", dir / "Harvo_XML",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
}

} // namespace harvo::display
