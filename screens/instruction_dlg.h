#pragma once

#include <string>

#include "screens/template_dialog.h"

namespace harvo {

// The instructions, modifications and emblems of a pick line over the whole
// working area of the screen, closed by its one button (result 1).
class CInstructionDlg final : public CTemplateDialog {
    Q_OBJECT

public:
    CInstructionDlg(QWidget* parent, int screenWidth);

    // Line feeds of the message start new lines.
    void SetTexts(const std::string& message, const std::string& title,
                  const std::string& buttonText);

    // The message as stored: every line feed as a carriage return and line feed.
    const std::string& message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static const DialogTemplate& Template();
    std::string m_message;
};

} // namespace harvo
