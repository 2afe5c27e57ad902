#pragma once

#include <string>

#include "screens/template_dialog.h"
#include "shell/document/dialog_host.h"

class QScrollArea;

namespace harvo {

// The message box of the device: its caption drawn as the dialog's own title
// strip, an icon, the text and an OK button that Enter presses. A kiosk has no
// window manager to draw a caption bar, so the caption is part of the dialog
// and shows the same with and without one. The texts come translated.
class CMessageBoxDlg final : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr int kIcon = 1036;

    explicit CMessageBoxDlg(QWidget* parent);

    // Sizes and places the dialog for the text. A text too long for the
    // screen, or with a word too wide for it, scrolls between the caption and
    // the OK button, which always stay in view.
    void SetTexts(const std::string& text, const std::string& caption, MessageIcon icon);

    bool scrolls() const;

private:
    QScrollArea* m_scroll = nullptr;
};

} // namespace harvo
