#include "shell/frame/frame_screens.h"

#include <utility>

#include "screens/form_view.h"

namespace harvo {

FrameScreens::~FrameScreens() {
    // The created screen first, then the one a focused field may be in.
    m_created.reset();
    m_current.reset();
    m_old.reset();
}

void FrameScreens::Adopt(std::unique_ptr<CFormView> created) {
    m_created = std::move(created);
}

bool FrameScreens::PromoteCreated() {
    if (!m_created) {
        return false;
    }
    RetireOld();
    m_old = std::exchange(m_current, std::move(m_created));
    return true;
}

void FrameScreens::RetireOld() {
    if (!m_old) {
        return;
    }
    CFormView* old = m_old.release();
    old->hide();
    old->deleteLater();
}

} // namespace harvo
