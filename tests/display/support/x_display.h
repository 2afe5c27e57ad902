#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _XDisplay Display;

namespace harvo::display {

class ChildProcess;

// A rectangle in root-window pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Rgb&) const = default;
};

// A mapped top-level window as the X server sees it: without a window manager
// the program's main window, its dialogs and its popup menus are all children
// of the root window.
struct TopLevel {
    unsigned long id = 0;
    std::string name;
    Rect geometry;
    bool overrideRedirect = false;
    // The window this one is a dialog of (WM_TRANSIENT_FOR), or 0.
    unsigned long transientFor = 0;
};

// A picture of part of the screen, 8 bits per channel.
class Screenshot final {
public:
    Screenshot() = default;
    Screenshot(Rect area, std::vector<std::uint32_t> pixels)
        : m_area(area), m_pixels(std::move(pixels)) {}

    const Rect& area() const { return m_area; }
    // The same picture with its top left corner at the point: root
    // coordinates become a window's own.
    Screenshot WithOrigin(int x, int y) const {
        return Screenshot(Rect{x, y, m_area.width, m_area.height}, m_pixels);
    }
    // The colour at root coordinates inside the area.
    Rgb At(int x, int y) const;
    // How many pixels of the rectangle (root coordinates) have the colour.
    int Count(const Rect& within, Rgb colour) const;
    // Writes a PNG file; for the artefacts of a failed case.
    bool SavePng(const std::filesystem::path& file) const;

private:
    Rect m_area;
    std::vector<std::uint32_t> m_pixels;
};

// A virtual X display of its own (Xvfb) with no window manager, and the input
// of its keyboard and pointer through XTEST, as a keyboard-wedge scanner and a
// finger on the touch screen give it. Keys go wherever the X server's focus
// is: nothing here picks a window to send them to, so a program that loses
// its focus loses the keys as it would on the handheld.
class XDisplay final {
public:
    // Starts Xvfb on a free display number with a screen of the size, no
    // network listener and no window manager.
    XDisplay(int width, int height, const std::filesystem::path& logFile);
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    // ":N", for the DISPLAY of programs shown on it.
    const std::string& name() const { return m_name; }

    std::vector<TopLevel> MappedTopLevels() const;
    // The window that has the keyboard focus, 0 for none, 1 for PointerRoot.
    unsigned long FocusWindow() const;
    static constexpr unsigned long kPointerRoot = 1;
    unsigned long RootId() const;

    // Types the text as key presses and releases, with Shift where the
    // character needs it; '\n' or '\r' is Return. Nothing waits between keys.
    void Type(std::string_view text);
    // The same with the display server waiting the milliseconds before each
    // key: a wedge scanner's burst at its own speed.
    void TypeSpaced(std::string_view text, unsigned long delayMs);
    // One key by its X keysym name ("Return", "Left", "BackSpace", "Tab").
    // With a delay, the display server waits that long before the key.
    void PressKey(std::string_view keysymName, bool withControl = false, unsigned long delayMs = 0);
    // A tap: the pointer moves there, then presses and releases button 1.
    void Tap(int x, int y);
    void MovePointer(int x, int y);

    Screenshot Capture(const Rect& area) const;
    Screenshot CaptureScreen() const;

private:
    void KeyByKeysym(unsigned long keysym, unsigned long delayMs = 0);
    void Flush() const;

    std::unique_ptr<ChildProcess> m_xvfb;
    std::string m_name;
    Display* m_display = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace harvo::display
