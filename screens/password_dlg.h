#pragma once

#include "screens/template_dialog.h"
#include "shell/document/dialog_host.h"

namespace harvo {

// Guards the settings screen: ends with Accepted only for a password the
// prompt accepts. A wrong one is reported through `report` and the dialog stays
// open, as often as the operator tries; Cancel or Escape ends it rejected.
class CPasswordDlg final : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr int kCancel = 2;
    static constexpr int kPasswordField = 1021;
    static constexpr int kPasswordLabel = 1022;

    using WrongPasswordReport = std::function<void(const PasswordPrompt&)>;

    CPasswordDlg(QWidget* parent, const PasswordPrompt& prompt, WrongPasswordReport report);

    // Places an on-screen keyboard of the given height below the buttons, so
    // a device without keys can type the password; the dialog grows by it.
    void AttachKeyboard(QWidget& keyboard, int keyboardHeight);

public slots:
    void accept() override;

private:
    static const DialogTemplate& Template();
    void SelectField();

    const PasswordPrompt& m_prompt;
    WrongPasswordReport m_report;
};

} // namespace harvo
