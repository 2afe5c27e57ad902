#pragma once

#include <string>

#include <QTimer>

#include "screens/template_dialog.h"

namespace harvo {

// A short progress or result text that closes itself two seconds after it
// appeared, with result 1; it has no buttons and needs nothing of the operator.
class CMessageDlg final : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr int kCloseAfterMs = 2000;

    explicit CMessageDlg(QWidget* parent);

    // A message with a line feed gets the taller dialog.
    void SetTexts(const std::string& caption, const std::string& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static const DialogTemplate& Template();
    QTimer m_closeTimer;
};

} // namespace harvo
