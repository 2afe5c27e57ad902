/*
 * Asks for a password and ends as accepted only when the prompt's check agrees. The constructor
 * fills the template with the prompt's texts; AttachKeyboard can then enlarge the dialog for an
 * on-screen keyboard. OK leads to accept, which hands the typed text to the check and, if that
 * refuses, reports it and selects the field again. The prompt is held by reference, so it must
 * outlive the dialog.
 */
#include "screens/password_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace harvo {

const DialogTemplate& CPasswordDlg::Template() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        149,
        133,
        66,
        {
            {-1, ControlKind::TitleLabel, "Enter Password", {0, 0, 133, 12}},
            {kOk, ControlKind::DefaultPushButton, "OK", {11, 49, 50, 14}},
            {kCancel, ControlKind::PushButton, "Cancel", {73, 49, 50, 14}},
            {kPasswordField, ControlKind::PasswordEdit, "", {73, 20, 57, 14}, kBorder},
            {kPasswordLabel, ControlKind::StaticText, "Password", {11, 22, 58, 8}},
        }};
    return kTemplate;
}

CPasswordDlg::CPasswordDlg(QWidget* parent, const PasswordPrompt& prompt,
                           WrongPasswordReport report)
    : CTemplateDialog(Template(), parent), m_prompt(prompt), m_report(std::move(report)) {
    setWindowTitle(QString::fromStdString(prompt.title));
    if (auto* title = findChild<QLabel*>(QStringLiteral("ctl-1"))) {
        title->setText(QString::fromStdString(prompt.title));
        title->setStyleSheet(QStringLiteral("background:#848484;color:white;font-weight:bold"));
    }
    SetControlText(1, prompt.okText);
    SetControlText(2, prompt.cancelText);
    SetControlText(kPasswordLabel, prompt.passwordLabel);
    connect(static_cast<QPushButton*>(Control(kOk)), &QPushButton::clicked, this,
            &CPasswordDlg::accept);
    connect(static_cast<QPushButton*>(Control(kCancel)), &QPushButton::clicked, this,
            &CPasswordDlg::reject);
    PlaceOnScreen(QRect(4, 60, width(), height()));
    SelectField();
}

void CPasswordDlg::AttachKeyboard(QWidget& keyboard, int keyboardHeight) {
    constexpr int kScreenWidth = 240;
    constexpr int kScreenHeight = 320;
    // The dialog spans the screen's width: its controls keep their places,
    // centred, and the keyboard lies along its lower edge.
    const int offset = (kScreenWidth - width()) / 2;
    // Only direct children are moved, since nested ones go along with their parents. The title is
    // shifted too and set back to the left edge below.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->move(child->x() + offset, child->y());
    }
    if (auto* title = findChild<QLabel*>(QStringLiteral("ctl-1"))) {
        title->setGeometry(0, 0, kScreenWidth, title->height());
    }
    // Taken before PlaceOnScreen makes the dialog higher, as the old lower edge is where the
    // keyboard begins. A dialog of 100 and a keyboard of 120 give a height of 221, placed at y 49.
    const int top = height();
    const int dialogHeight = top + keyboardHeight + 1;
    // The dialog becomes the keyboard's parent and so deletes it with itself. Changing the parent
    // hides a widget, hence the show below.
    keyboard.setParent(this);
    keyboard.setGeometry(1, top, kScreenWidth - 2, keyboardHeight);
    keyboard.show();
    PlaceOnScreen(QRect(0, (kScreenHeight - dialogHeight) / 2, kScreenWidth, dialogHeight));
    SelectField();
}

void CPasswordDlg::SelectField() {
    auto* field = static_cast<QLineEdit*>(Control(kPasswordField));
    field->selectAll();
    field->setFocus();
}

void CPasswordDlg::accept() {
    const std::string typed =
        static_cast<QLineEdit*>(Control(kPasswordField))->text().toStdString();
    // A prompt without a check accepts no password.
    if (m_prompt.accepts && m_prompt.accepts(typed)) {
        QDialog::accept();
        return;
    }
    if (m_report) {
        m_report(m_prompt);
    }
    // Comes after the report, so the field has the focus again and the next key replaces the
    // refused password.
    SelectField();
}

} // namespace harvo
