#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include <X11/Xlib.h>

namespace harvo::bench {

// An Xvfb display of its own without a window manager, and one connection to
// it that watches the screen: damage anywhere on it, the windows that map,
// the answers to pings. Keys and pointer moves go out through XTEST, as a
// scanner's and a finger's would.
class VirtualDisplay final {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return m_name; }
    Display* display() const { return m_display; }

    // Waits for the next top-level window to be mapped; 0 after the time-out.
    Window WaitForMappedWindow(std::chrono::milliseconds timeout);
    // Waits for anything to be drawn on the screen; false after the time-out.
    bool WaitForDamage(std::chrono::milliseconds timeout);
    // Drops the damage reported so far, and starts the count of damage
    // reports and the time of the first one anew.
    void DiscardDamage();
    // Damage reports since DiscardDamage, and when the first one came.
    int damageReports() const { return m_damageReports; }
    std::chrono::steady_clock::time_point firstDamage() const { return m_firstDamage; }
    // Waits until nothing has been drawn for `quiet` (or `timeout` has
    // passed) and returns when the last drawing was reported: the end of
    // what the screen drew after an input. Drawings that come in less often
    // than `quiet` (a text cursor's blink) must not be counted, so `quiet`
    // is kept well below their period.
    std::chrono::steady_clock::time_point WaitForStill(std::chrono::milliseconds quiet,
                                                       std::chrono::milliseconds timeout);

    // Sends one key press and release for the key symbol.
    void TapKey(KeySym key);
    // Types letters (as their lower-case keys), digits and '-'.
    void Type(const std::string& text);
    // Moves the pointer and gives the window the keyboard focus.
    void FocusWindow(Window window);
    // Waits until the window's pixels in the rectangle differ from `before`
    // (a HashArea); false after the time-out.
    bool WaitForAreaChange(Window window, int x, int y, int width, int height, std::uint64_t before,
                           std::chrono::milliseconds timeout);

    // The window's pixel at x, y as 0xRRGGBB.
    unsigned long PixelAt(Window window, int x, int y);
    // A hash of the window's pixels in the rectangle.
    std::uint64_t HashArea(Window window, int x, int y, int width, int height);
    // Writes the window's pixels as a binary PPM file (for looking at a run).
    void SaveScreenshot(Window window, const std::string& path);

private:
    // Waits until an event of interest arrives or the deadline passes.
    bool NextEvent(XEvent& event, std::chrono::steady_clock::time_point deadline);

    pid_t m_server = -1;
    std::string m_name;
    Display* m_display = nullptr;
    int m_damageEvent = 0;
    unsigned long m_damage = 0;
    bool m_damaged = false;
    // When the first damage since DiscardDamage and the last one were
    // reported.
    std::chrono::steady_clock::time_point m_firstDamage{};
    std::chrono::steady_clock::time_point m_lastDamage{};
    int m_damageReports = 0;
};

} // namespace harvo::bench
