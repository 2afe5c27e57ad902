/*
 * Starts a private Xvfb server, sends it key and pointer events through XTEST, and reads back its
 * windows and pixels. The constructor passes the server the write end of a pipe, waits there for
 * the display number, and opens the one Xlib connection that the input, window and capture methods
 * share. Text and named keys both pass through KeyByKeysym, and each public input method ends in a
 * synchronising call, so its events have been processed when it returns. Captures become
 * Screenshot objects that hold their own pixels and are addressed in root coordinates.
 */
#include "display/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QImage>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "display/support/child_process.h"

namespace harvo::display {

namespace {

// A window may go away between listing and asking about it; that is no
// failure of the test.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Xlib ignores the value; what counts is that the handler returns, because Xlib's default one
    // prints the error and ends the process.
    return 0;
}

// Reads the display number Xvfb writes to the descriptor once it listens.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // Xvfb takes well under a second; a bounded wait keeps a broken
        // installation from hanging the suite.
        if (poll(&ready, 1, 20000) <= 0) {
            throw std::runtime_error("Xvfb did not report its display within 20 s");
        }
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        // Zero means every write end of the pipe is closed, which can only show once the
        // constructor has closed its own copy.
        if (got <= 0) {
            throw std::runtime_error(
                "Xvfb ended before it reported its display (scripts/install-deps installs it)");
        }
        // Only the newline completes the number: the bytes '9', '9', '\n' give "99", while an end
        // after the first '9' is an error rather than display 9.
        if (c == '\n') {
            return number;
        }
        number.push_back(c);
    }
}

} // namespace

Rgb Screenshot::At(int x, int y) const {
    if (!m_area.Contains(x, y)) {
        // No real pixel has negative channels, so a point outside the area never matches a real
        // colour, and Count may be given a rectangle that reaches past the picture.
        return Rgb{-1, -1, -1};
    }
    // Rows lie one after another from the area's top left corner. With an area at (10, 20) that is
    // 100 wide, the point (12, 21) is index 1 * 100 + 2 = 102.
    const std::uint32_t pixel =
        m_pixels[static_cast<std::size_t>((y - m_area.y) * m_area.width + (x - m_area.x))];
    return Rgb{static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
               static_cast<int>(pixel & 0xff)};
}

int Screenshot::Count(const Rect& within, Rgb colour) const {
    int count = 0;
    for (int y = within.y; y < within.y + within.height; ++y) {
        for (int x = within.x; x < within.x + within.width; ++x) {
            if (At(x, y) == colour) {
                ++count;
            }
        }
    }
    return count;
}

bool Screenshot::SavePng(const std::filesystem::path& file) const {
    if (m_area.width <= 0 || m_area.height <= 0) {
        return false;
    }
    QImage image(m_area.width, m_area.height, QImage::Format_RGB32);
    for (int y = 0; y < m_area.height; ++y) {
        for (int x = 0; x < m_area.width; ++x) {
            // Format_RGB32 expects the top byte to be 0xff, which Capture has masked away.
            image.setPixel(x, y,
                           m_pixels[static_cast<std::size_t>(y * m_area.width + x)] | 0xff000000u);
        }
    }
    // A failure here needs no handling of its own: the save below then fails too and returns
    // false.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return image.save(QString::fromStdString(file.string()), "PNG");
}

XDisplay::XDisplay(int width, int height, const std::filesystem::path& logFile)
    : m_width(width), m_height(height) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    ChildProcess::Options options;
    options.arguments = {"Xvfb",      "-displayfd", std::to_string(pipeFds[1]),
                         "-screen",   "0",          screen,
                         "-nolisten", "tcp",        "-noreset"};
    options.log = logFile;
    options.inheritedFd = pipeFds[1];
    try {
        m_xvfb = std::make_unique<ChildProcess>(options);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // Must come before the read: while this process holds a write end, the death of Xvfb gives no
    // end of file, and the wait would run to its time-out.
    close(pipeFds[1]);
    try {
        m_name = ":" + ReadDisplayNumber(pipeFds[0]);
    } catch (...) {
        close(pipeFds[0]);
        throw;
    }
    close(pipeFds[0]);

    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreXErrors);
    m_display = XOpenDisplay(m_name.c_str());
    if (m_display == nullptr) {
        throw std::runtime_error("cannot open the display " + m_name);
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        throw std::runtime_error("the display " + m_name + " has no XTEST extension");
    }
}

XDisplay::~XDisplay() {
    // The connection closes before m_xvfb is destroyed, since members go after the destructor's
    // body. Xlib ends the process when it finds its server gone.
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

unsigned long XDisplay::RootId() const {
    return DefaultRootWindow(m_display);
}

std::vector<TopLevel> XDisplay::MappedTopLevels() const {
    std::vector<TopLevel> result;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count) ==
        0) {
        return result;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A zero return means the window vanished after the listing. InputOnly windows are left
        // out because they show nothing.
        if (XGetWindowAttributes(m_display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || attributes.c_class != InputOutput) {
            continue;
        }
        TopLevel window;
        window.id = children[i];
        window.geometry = {attributes.x, attributes.y, attributes.width, attributes.height};
        window.overrideRedirect = attributes.override_redirect != 0;
        XTextProperty text{};
        if (XGetWMName(m_display, children[i], &text) != 0 && text.value != nullptr) {
            char** list = nullptr;
            int items = 0;
            // A positive result counts characters that could not be converted, and the name is
            // still usable; only negative values are errors.
            if (Xutf8TextPropertyToTextList(m_display, &text, &list, &items) >= Success &&
                items > 0 && list != nullptr) {
                window.name = list[0];
            }
            if (list != nullptr) {
                XFreeStringList(list);
            }
            XFree(text.value);
        }
        Window transient = 0;
        if (XGetTransientForHint(m_display, children[i], &transient) != 0) {
            window.transientFor = transient;
        }
        result.push_back(std::move(window));
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

unsigned long XDisplay::FocusWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

// XSync waits for the server's answer, where XFlush would only send. The server holds back this
// client's later requests during an XTEST delay, so the call also lasts until delayed keys are
// out.
void XDisplay::Flush() const {
    // Every event is in the server's queue before the caller looks for its
    // effect.
    XSync(m_display, False);
}

void XDisplay::KeyByKeysym(unsigned long keysym, unsigned long delayMs) {
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0) {
        throw std::runtime_error("no key gives the keysym " + std::to_string(keysym));
    }
    // Shift is needed only if the keysym is on the key's second level and not its first: on a key
    // with 'a' and 'A', 'a' goes out plain and 'A' with Shift.
    const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym &&
                         XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    // The server itself waits before each key, so the keys' times stand that
    // far apart however busy this process or the machine is.
    if (shifted) {
        XTestFakeKeyEvent(m_display, shift, True, delayMs);
    }
    // The delay is spent once, on whichever event comes first. After a delayed Shift the key
    // follows at once, as CurrentTime is 0.
    XTestFakeKeyEvent(m_display, code, True, shifted ? CurrentTime : delayMs);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (shifted) {
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    }
}

void XDisplay::Type(std::string_view text) {
    TypeSpaced(text, 0);
}

void XDisplay::TypeSpaced(std::string_view text, unsigned long delayMs) {
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            KeyByKeysym(XK_Return, delayMs);
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
            // Printable ASCII keysyms are the characters themselves.
            KeyByKeysym(static_cast<unsigned char>(c), delayMs);
        } else {
            // Tabs, other control characters and every byte of a non-ASCII UTF-8 character end up
            // here; the characters before them have already been passed to Xlib.
            throw std::runtime_error("cannot type the character " + std::to_string(c));
        }
    }
    Flush();
}

void XDisplay::PressKey(std::string_view keysymName, bool withControl, unsigned long delayMs) {
    // XStringToKeysym needs a terminated string, which a string_view does not promise.
    const std::string name(keysymName);
    const KeySym keysym = XStringToKeysym(name.c_str());
    if (keysym == NoSymbol) {
        throw std::runtime_error("unknown keysym " + name);
    }
    const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    if (withControl) {
        XTestFakeKeyEvent(m_display, control, True, delayMs);
    }
    // With Control held, the wait has already taken place before the Control press.
    KeyByKeysym(keysym, withControl ? 0 : delayMs);
    if (withControl) {
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    }
    Flush();
}

void XDisplay::MovePointer(int x, int y) {
    // Screen -1 means the one the pointer is already on.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    Flush();
}

void XDisplay::Tap(int x, int y) {
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    Flush();
}

Screenshot XDisplay::Capture(const Rect& area) const {
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                              AllPlanes, ZPixmap);
    // An area reaching outside the screen makes the request fail. The caller then gets an empty
    // picture, in which every point reads as -1, -1, -1.
    if (image == nullptr) {
        return Screenshot();
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.width * area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // The mask keeps the three colour bytes as 0xRRGGBB, the layout Screenshot::At takes
            // apart.
            pixels[static_cast<std::size_t>(y * area.width + x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff);
        }
    }
    XDestroyImage(image);
    return Screenshot(area, std::move(pixels));
}

Screenshot XDisplay::CaptureScreen() const {
    return Capture(Rect{0, 0, m_width, m_height});
}

} // namespace harvo::display
