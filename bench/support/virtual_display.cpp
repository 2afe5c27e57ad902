/*
 * Starts an Xvfb server, learns its display number through a pipe and talks to it over one Xlib
 * connection. The waiting methods take their events from NextEvent, which notes damage on the way,
 * so damage that arrives during a wait for a window still counts for the next WaitForDamage. The
 * reverse does not hold: a window that maps while WaitForDamage or DiscardDamage runs is dropped,
 * so wait for it first. The damage flag, counter and times are plain members without locks, meant
 * for one thread.
 */
#include "support/virtual_display.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace harvo::bench {

VirtualDisplay::VirtualDisplay() {
    int pipeFds[2];
    // Close-on-exec keeps both ends out of the server; the copy that adddup2 makes as descriptor 3
    // stays open there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for Xvfb");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3
    // once it accepts connections. -noreset keeps it from resetting when its last client leaves.
    // The depth of 24 is what the pixel methods below rely on.
    std::vector<std::string> args = {"Xvfb",       "-displayfd", "3",   "-screen", "0",
                                     "480x640x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("Xvfb cannot start");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    char number[32] = {};
    std::size_t got = 0;
    // Reads up to the newline, in pieces if need be. At most 31 bytes go into the zeroed array, so
    // it stays terminated: "99\n" becomes the name ":99".
    while (got + 1 < sizeof number) {
        const ssize_t n = ::read(pipeFds[0], number + got, sizeof number - 1 - got);
        if (n <= 0 || std::memchr(number, '\n', got + static_cast<std::size_t>(n)) != nullptr) {
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeFds[0]);
    m_name = ":" + std::string(number, std::strcspn(number, "\n"));
    m_display = XOpenDisplay(m_name.c_str());
    if (m_display == nullptr) {
        throw std::runtime_error("cannot open the Xvfb display");
    }
    int damageError = 0;
    if (!XDamageQueryExtension(m_display, &m_damageEvent, &damageError)) {
        throw std::runtime_error("the display has no DAMAGE extension");
    }
    const Window root = DefaultRootWindow(m_display);
    // Map events of the root's children, the top-level windows, are reported to the root's
    // listeners.
    XSelectInput(m_display, root, SubstructureNotifyMask);
    // Reports once when the damaged region goes from empty to non-empty, then stays silent until
    // the region is emptied with XDamageSubtract.
    m_damage = XDamageCreate(m_display, root, XDamageReportNonEmpty);
    // Makes sure the server has both requests before a program under test can draw or map
    // anything.
    XSync(m_display, False);
}

VirtualDisplay::~VirtualDisplay() {
    if (m_display != nullptr) {
        // Before the server is killed: Xlib ends the whole process when it finds its connection
        // broken.
        XCloseDisplay(m_display);
    }
    if (m_server > 0) {
        ::kill(m_server, SIGTERM);
        ::waitpid(m_server, nullptr, 0);
    }
}

// Returns true for each event, of whatever type, so callers loop and pick out what they need.
// Events already queued are delivered even when the deadline has passed.
bool VirtualDisplay::NextEvent(XEvent& event, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (XPending(m_display) > 0) {
            XNextEvent(m_display, &event);
            if (event.type == m_damageEvent + XDamageNotify) {
                // Noted for WaitForDamage, and the next change reported too.
                m_damaged = true;
                m_lastDamage = std::chrono::steady_clock::now();
                if (m_damageReports++ == 0) {
                    m_firstDamage = m_lastDamage;
                }
                // Empties the region, without which no further damage would be reported; the flush
                // sends this now rather than with some later request.
                XDamageSubtract(m_display, m_damage, None, None);
                XFlush(m_display);
            }
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The remaining time was cut to whole milliseconds, so one is added: 7.6 ms left becomes 7
        // and polls for 8, instead of waking early and spinning. The loop then checks events and
        // deadline again.
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
}

Window VirtualDisplay::WaitForMappedWindow(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    XEvent event;
    while (NextEvent(event, deadline)) {
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(m_display)) {
            return event.xmap.window;
        }
    }
    return 0;
}

// Reading the flag clears it. Damage noted earlier, by whichever method, makes this return true at
// once without waiting.
bool VirtualDisplay::WaitForDamage(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    XEvent event;
    while (!m_damaged && NextEvent(event, deadline)) {
    }
    const bool damaged = m_damaged;
    m_damaged = false;
    return damaged;
}

void VirtualDisplay::DiscardDamage() {
    // The round trip brings in the events of all that the server has drawn so far, so that the
    // loop can drop them uncounted.
    XSync(m_display, False);
    XEvent event;
    while (XPending(m_display) > 0) {
        XNextEvent(m_display, &event);
    }
    XDamageSubtract(m_display, m_damage, None, None);
    XSync(m_display, False);
    // The recorded times keep their old values; firstDamage() means something only once
    // damageReports() is above 0.
    m_damaged = false;
    m_damageReports = 0;
}

std::chrono::steady_clock::time_point
VirtualDisplay::WaitForStill(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    // Whatever was reported before this call has been seen; only what comes
    // within `quiet` of the last drawing extends the wait.
    m_damaged = false;
    // With a quiet time of 100 ms and reports at 30 and 90 ms, this ends at 190 ms and returns the
    // time of the report at 90. The limit is checked only after a report, so the call can outlast
    // the time-out by up to `quiet`. If nothing is drawn, the time returned is that of an earlier
    // drawing.
    while (WaitForDamage(quiet) && std::chrono::steady_clock::now() < limit) {
    }
    return m_lastDamage;
}

void VirtualDisplay::TapKey(KeySym key) {
    const KeyCode code = XKeysymToKeycode(m_display, key);
    // The last argument is a delay, and CurrentTime is 0: none. The key goes to whichever window
    // has the focus, so FocusWindow comes first.
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XFlush(m_display);
}

void VirtualDisplay::Type(const std::string& text) {
    for (const char c : text) {
        KeySym key = NoSymbol;
        if (c >= 'a' && c <= 'z') {
            // Key symbols of letters and of digits are consecutive: 'c' and 'C' both give XK_a +
            // 2. No Shift is sent.
            key = XK_a + (c - 'a');
        } else if (c >= 'A' && c <= 'Z') {
            key = XK_a + (c - 'A');
        } else if (c >= '0' && c <= '9') {
            key = XK_0 + (c - '0');
        } else if (c == '-') {
            key = XK_minus;
        }
        TapKey(key);
    }
}

void VirtualDisplay::FocusWindow(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    // Window positions are relative to the parent, which is the root as no window manager
    // reparents; a 480x640 window at 0, 0 puts the pointer at 240, 320.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), attributes.x + attributes.width / 2,
                         attributes.y + attributes.height / 2, 0);
    // The window must already be viewable, or the server answers with an error. The sync has the
    // focus in place before keys follow.
    XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_display, False);
}

bool VirtualDisplay::WaitForAreaChange(Window window, int x, int y, int width, int height,
                                       std::uint64_t before, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Compares before it waits, so a change made before the call is found at once. After that,
        // damage anywhere on the screen causes a new look.
        if (HashArea(window, x, y, width, height) != before) {
            return true;
        }
        WaitForDamage(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
    }
    return false;
}

unsigned long VirtualDisplay::PixelAt(Window window, int x, int y) {
    // The pixel must lie inside the window: for an area outside it XGetImage raises an X error,
    // which by default ends the program. The same holds for HashArea.
    XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

std::uint64_t VirtualDisplay::HashArea(Window window, int x, int y, int width, int height) {
    XImage* image = XGetImage(m_display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    std::uint64_t hash = 1469598103934665603ull;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Each step depends on the one before, so the order of pixels counts as well as their
            // values. The product wraps at 64 bits. Compare hashes of the same rectangle only.
            hash = (hash ^ XGetPixel(image, column, row)) * 1099511628211ull;
        }
    }
    XDestroyImage(image);
    return hash;
}

void VirtualDisplay::SaveScreenshot(Window window, const std::string& path) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
        for (int row = 0; row < attributes.height; ++row) {
            for (int column = 0; column < attributes.width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                // The casts keep the low 8 bits: 0x336699 is written as 0x33, 0x66, 0x99, the red,
                // green, blue order of PPM.
                const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                              static_cast<unsigned char>(pixel >> 8),
                                              static_cast<unsigned char>(pixel)};
                std::fwrite(rgb, 1, 3, file);
            }
        }
        std::fclose(file);
    }
    XDestroyImage(image);
}

} // namespace harvo::bench
