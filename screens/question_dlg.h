#pragma once

#include <string>

#include "screens/template_dialog.h"
#include "shell/document/dialog_host.h"

namespace harvo {

// A yes/no question. Showing it gives 1 for the yes button and 2 for the no
// button or the cancel key; callers take anything but 1 as no. The texts come
// translated; the dialog translates nothing.
class CQuestionDlg final : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr int kYes = kOk;
    static constexpr int kNo = 2;

    explicit CQuestionDlg(QWidget* parent);

    void SetTexts(const std::string& message, const std::string& title, const std::string& yesText,
                  const std::string& noText);
    // The button Enter presses; it has the focus. Yes is the template's.
    void SetDefault(QuestionDefault onEnter);

public slots:
    void reject() override;

private:
    static const DialogTemplate& Template();
    void Layout(const QString& message);
};

} // namespace harvo
