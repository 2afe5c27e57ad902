#pragma once

#include <memory>

namespace harvo {

class CFormView;

// Owns the frame's screens through a switch: the one just created and not yet
// shown, the current one, and the one it replaced until it is retired. Each
// screen stands in exactly one of these places; a screen created over an
// earlier one not yet shown replaces it.
class FrameScreens final {
public:
    FrameScreens() = default;
    ~FrameScreens();

    FrameScreens(const FrameScreens&) = delete;
    FrameScreens& operator=(const FrameScreens&) = delete;

    CFormView* current() const { return m_current.get(); }
    bool hasCreated() const { return m_created != nullptr; }

    // Takes a new screen to be shown later.
    void Adopt(std::unique_ptr<CFormView> created);
    // The created screen becomes the current one, the current one old; false
    // when no screen was created.
    bool PromoteCreated();
    // Hides the old screen and deletes it once control is back in the event
    // loop: it may be the one whose button started the switch, still on the
    // call stack.
    void RetireOld();

private:
    std::unique_ptr<CFormView> m_created;
    std::unique_ptr<CFormView> m_current;
    std::unique_ptr<CFormView> m_old;
};

} // namespace harvo
