#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/support/x_display.h"

namespace harvo::display {

class ChildProcess;
class DelayingProxy;

// One handheld as an operator meets it: the real `harvo` binary on an Xvfb
// display of its own with no window manager, working against its own
// harvo-server child (fresh demo warehouse, ephemeral loopback port) through a
// fresh device folder. Everything reaches the program through the X server:
// keys as a keyboard-wedge scanner types them and taps on the touch screen.
// What happened is read where an operator or the warehouse would see it: the
// windows the X server maps, where its keyboard focus is, the pixels on the
// screen, the client's request and answer logs, and the server's database.
//
// The pointer rests outside the program's window unless a tap moves it, as
// with `make run` on a virtual display; so a key reaches the program only
// through the X keyboard focus, never because the pointer happens to be over
// the window.
//
// Every wait is a bounded poll for a condition; a wait that runs out fails the
// test with what it waited for, the windows and the focus, and leaves a
// screenshot and the logs under <build>/display-artifacts/<test>/.
class DisplayHandheld final {
public:
    static constexpr int kScreenWidth = 480;
    static constexpr int kScreenHeight = 640;
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    // A request or answer log as it was before an action; the action's effect
    // is that the client replaced it.
    struct LogMark {
        std::string name;
        bool existed = false;
        ino_t inode = 0;
        std::int64_t modified = 0;
        std::int64_t size = 0;
    };

    struct Options {
        // The settings file's ShowScreenKeyboard: "Y" raises the on-screen
        // keyboard whenever an entry field takes the focus.
        std::string showScreenKeyboard = "N";
        // With a delay the handheld talks to the server through a relay that
        // holds each answer that long, as a slow warehouse network does.
        std::chrono::milliseconds answerDelay{0};
        // The settings file's Language.
        std::string language = "English";
    };

    // Starts the display, the server and the client, and waits until the
    // client's window is mapped and has the keyboard focus.
    DisplayHandheld();
    explicit DisplayHandheld(const Options& options);
    DisplayHandheld(const DisplayHandheld&) = delete;
    DisplayHandheld& operator=(const DisplayHandheld&) = delete;
    ~DisplayHandheld();

    XDisplay& x() { return *m_display; }
    std::uint16_t port() const { return m_port; }

    // --- The server process: a network failure is the server gone; it comes
    // back on the same port with the same database.
    void StopServer();
    void StartServerAgain();

    // --- The client process.
    void StartClient();
    // Waits for the client to end by itself (App > Exit); its exit status.
    std::optional<int> WaitForClientExit(std::chrono::milliseconds timeout = kDefaultTimeout);
    bool clientRunning() const;

    // Requests the handheld sent through the delaying relay; -1 without one.
    int requestsSent() const;

    // --- Windows and focus.
    // The client's main window: its mapped top-level that is not a dialog or
    // a popup.
    std::optional<TopLevel> MainWindow() const;
    // A mapped dialog of the client (any top-level but the main window and
    // popups).
    std::optional<TopLevel> Dialog() const;
    std::optional<TopLevel> Popup() const;
    bool MainWindowHasFocus() const;

    // Waits until the main window is mapped and the X keyboard focus is on
    // it, so that a scanner's next key reaches the program.
    bool WaitForMainWindowFocus(std::string_view after);
    // Waits until a dialog is mapped and has the keyboard focus; with a
    // caption, the dialog's title must be it. The dialog, or nothing.
    std::optional<TopLevel> WaitForDialog(std::string_view caption = {});
    // What an answered dialog leads to.
    enum class Then { MainWindow, AnotherDialog };
    // Presses the key on the open dialog and waits until it is gone and the
    // main window has the keyboard focus again (and the call it ends is over),
    // or another dialog has it.
    bool AnswerDialog(std::string_view keysymName, std::string_view what,
                      Then then = Then::MainWindow);
    // Answers Yes to a question whose Enter answers No: Tab to Yes, Enter.
    bool AnswerYes(std::string_view what, Then then = Then::MainWindow);

    // --- The busy sign: the title strip turns amber while a call runs.
    bool Busy() const;
    // Waits until no call runs, or a dialog is up.
    bool WaitForIdle(std::string_view what);
    // Waits until a call runs.
    bool WaitForBusy(std::string_view what);
    // Waits until a popup menu is mapped.
    std::optional<TopLevel> WaitForPopup();

    // --- Input.
    // A keyboard-wedge scan: the code's keys 1 ms apart, then Return.
    void Scan(std::string_view code);
    // Keys 1 ms apart, as a scanner types them; '\n' is Return.
    void Burst(std::string_view keys) { m_display->TypeSpaced(keys, 1); }
    void Type(std::string_view text) { m_display->Type(text); }
    // One key by its X keysym name ("Return", "Left", "BackSpace", "Tab").
    void Key(std::string_view keysymName) { m_display->PressKey(keysymName); }
    // A key pressed as a person answers what they see: the display server
    // lets a person's reaction time pass first, so the key is never taken for
    // the end of a scanner's burst that came just before.
    void DeliberateKey(std::string_view keysymName) {
        m_display->PressKey(keysymName, false, kReactionMs);
    }
    static constexpr unsigned long kReactionMs = 150;
    // A key with Control held.
    void ControlKey(std::string_view keysymName) { m_display->PressKey(keysymName, true); }
    // A tap at a point of the main window (window coordinates); the finger
    // lifts and the pointer rests outside the window again.
    void TapWindow(int x, int y);
    // A tap at a root point, e.g. on a popup menu.
    void TapScreen(int x, int y);
    // Opens the menu bar's Action menu by a tap on its button and chooses the
    // item at the index (0 first) of the menu's items by a tap.
    bool ChooseActionMenuItem(int index, int items, std::string_view what);
    // Opens the App menu by a tap and chooses its item by keys: Down as often
    // as given, then Return.
    bool ChooseAppMenuItemByKeys(int downs, std::string_view what);
    // The same for the Help menu.
    bool ChooseHelpMenuItemByKeys(int downs, std::string_view what);

    // --- The screen.
    // The main window, in window coordinates; an area of it.
    Screenshot CaptureWindow() const;
    Screenshot CaptureWindow(const Rect& area) const;
    // The colour of a point of the main window (window coordinates).
    Rgb PixelAt(int x, int y) const;
    bool WaitForPixel(int x, int y, Rgb colour, std::string_view what);
    // Saves the window under <build>/display-artifacts/<test>/<name>.png.
    void SaveScreenshot(std::string_view name) const;

    // --- The client's logs (device folder \Harvo_XML\Log).
    LogMark Mark(std::string_view logName) const;
    // The same for any file of the device folder (a path relative to it).
    LogMark MarkFile(const std::filesystem::path& relative) const;
    // Waits until the client replaced the log after the mark and the call
    // that wrote it is over.
    bool WaitForLog(const LogMark& mark, std::string_view what);
    bool Changed(const LogMark& mark) const;
    std::string ReadLog(std::string_view logName) const;
    // The value of the first attribute or element of the name in the log, or
    // nothing.
    std::optional<std::string> LogValue(std::string_view logName, std::string_view name) const;

    // --- The server's database, read-only.
    std::optional<std::int64_t> QueryInteger(std::string_view sql,
                                             const std::vector<std::string>& parameters = {}) const;
    std::int64_t StockAt(std::string_view locationCode, std::string_view product = {},
                         std::string_view size = {}) const;
    std::int64_t UniqueItemsPresentAt(std::string_view locationCode) const;
    bool WaitForQuery(std::string_view sql, const std::vector<std::string>& parameters,
                      std::int64_t expected, std::string_view what);

    // Polls the condition until it holds or the time runs out; a time-out
    // fails the test with the description.
    bool WaitUntil(std::string_view what, const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = kDefaultTimeout);

    // The settings file's text, for a restart with another configuration.
    std::string ReadSettingsFile() const;

private:
    std::string DescribeState() const;
    void StopClient();
    void StartServer(const std::string& address, const std::vector<std::string>& extra);
    void KeepArtifacts();
    void ParkPointer();
    bool ChooseMenuItemByKeys(int buttonX, int downs, std::string_view what);
    std::filesystem::path ArtifactDir() const;

    std::filesystem::path m_scratch;
    std::filesystem::path m_device;
    std::filesystem::path m_database;
    std::unique_ptr<XDisplay> m_display;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<DelayingProxy> m_proxy;
    int m_serverStarts = 0;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_client;
    int m_clientStarts = 0;
    mutable int m_failureShots = 0;
};

} // namespace harvo::display
