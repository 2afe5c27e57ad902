#include "screens/question_dlg.h"

#include <QPushButton>

#include "controls/style_presets.h"
#include "controls/styled_control.h"

namespace harvo {

namespace {

const DialogTemplate& QuestionTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        275,
        133,
        63,
        {
            {1, ControlKind::DefaultPushButton, "OK", {11, 47, 50, 14}},
            {2, ControlKind::PushButton, "Cancel", {66, 47, 50, 14}},
            {1035, ControlKind::TitleLabel, "Static", {0, 0, 130, 13}, kCentre},
            {1144, ControlKind::MultiLineEdit, "", {2, 16, 130, 30}, kCentre | kReadOnly},
        }};
    return kTemplate;
}

} // namespace

CQuestionDlg::CQuestionDlg(QWidget* parent) : CTemplateDialog(QuestionTemplate(), parent) {
    ApplyTitleStyle(*StyledControl(1035));
    StyledControl(1144)->SetTextColour(Qt::black);
    StyledControl(1144)->SetBackColour(Qt::white);

    // The buttons lie over the lower part of the message field, which reaches
    // past the dialog's lower edge.
    Control(1144)->setGeometry(1, 25, 200, 80);
    Control(1)->setGeometry(25, 70, 70, 25);
    Control(2)->setGeometry(105, 70, 70, 25);
    Control(1)->raise();
    Control(2)->raise();
    PlaceOnScreen(QRect(20, 70, 200, 100));

    connect(static_cast<QPushButton*>(Control(1)), &QPushButton::clicked, this,
            [this] { done(kYes); });
    connect(static_cast<QPushButton*>(Control(2)), &QPushButton::clicked, this,
            [this] { done(kNo); });
}

void CQuestionDlg::SetTexts(const std::string& message, const std::string& title,
                            const std::string& yesText, const std::string& noText) {
    SetControlText(1144, message);
    SetControlText(1035, title);
    SetControlText(1, yesText);
    SetControlText(2, noText);
}

void CQuestionDlg::reject() {
    done(kNo);
}

} // namespace harvo
