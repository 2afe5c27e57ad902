#include "screens/question_dlg.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/style_presets.h"
#include "controls/styleable.h"

namespace harvo {

const DialogTemplate& CQuestionDlg::Template() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        275,
        133,
        63,
        {
            {kOk, ControlKind::DefaultPushButton, "OK", {11, 47, 50, 14}},
            {kNo, ControlKind::PushButton, "Cancel", {66, 47, 50, 14}},
            {kCaption, ControlKind::TitleLabel, "Static", {0, 0, 130, 13}, kCentre},
            {kTextField, ControlKind::MultiLineEdit, "", {2, 16, 130, 30}, kCentre | kReadOnly},
        }};
    return kTemplate;
}

CQuestionDlg::CQuestionDlg(QWidget* parent) : CTemplateDialog(Template(), parent) {
    ApplyTitleStyle(*StyledControl(kCaption));
    StyledControl(kTextField)->SetTextColour(Qt::black);
    StyledControl(kTextField)->SetBackColour(Qt::white);

    auto* field = static_cast<QPlainTextEdit*>(Control(kTextField));
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setFocusPolicy(Qt::NoFocus);
    Layout(QString());

    connect(static_cast<QPushButton*>(Control(kOk)), &QPushButton::clicked, this,
            [this] { done(kYes); });
    connect(static_cast<QPushButton*>(Control(kNo)), &QPushButton::clicked, this,
            [this] { done(kNo); });
}

void CQuestionDlg::Layout(const QString& message) {
    // The message stands whole between the title and the buttons; one too
    // long for the screen scrolls there.
    constexpr int kScreenWidth = 240;
    constexpr int kScreenHeight = 320;
    constexpr int kWidth = 220;
    constexpr int kTitleHeight = 23;
    constexpr int kMargin = 4;
    constexpr int kButtonWidth = 70;
    constexpr int kButtonHeight = 25;
    auto* field = static_cast<QPlainTextEdit*>(Control(kTextField));
    const int fieldWidth = kWidth - 2 * kMargin;
    const int chrome =
        2 * static_cast<int>(field->document()->documentMargin()) + 2 * field->frameWidth();
    const int lines = field->fontMetrics()
                          .boundingRect(QRect(0, 0, fieldWidth - chrome, 1 << 20),
                                        Qt::TextWordWrap | Qt::TextWrapAnywhere, message)
                          .height();
    const int room = kScreenHeight - 2 * kMargin - kTitleHeight - kButtonHeight - 3 * kMargin;
    const int fieldHeight = std::clamp(lines + chrome + 2, 40, room);
    const int buttonY = kTitleHeight + kMargin + fieldHeight + kMargin;
    const int height = buttonY + kButtonHeight + kMargin;
    Control(kCaption)->setGeometry(0, 0, kWidth, kTitleHeight);
    field->setGeometry(kMargin, kTitleHeight + kMargin, fieldWidth, fieldHeight);
    Control(kOk)->setGeometry(kWidth / 2 - kButtonWidth - 5, buttonY, kButtonWidth, kButtonHeight);
    Control(kNo)->setGeometry(kWidth / 2 + 5, buttonY, kButtonWidth, kButtonHeight);
    PlaceOnScreen(QRect((kScreenWidth - kWidth) / 2, (kScreenHeight - height) / 2, kWidth, height));
}

void CQuestionDlg::SetTexts(const std::string& message, const std::string& title,
                            const std::string& yesText, const std::string& noText) {
    SetControlText(kTextField, message);
    Layout(QString::fromStdString(message));
    SetControlText(kCaption, title);
    SetControlText(1, yesText);
    SetControlText(2, noText);
}

void CQuestionDlg::SetDefault(QuestionDefault onEnter) {
    auto* yes = static_cast<QPushButton*>(Control(kOk));
    auto* no = static_cast<QPushButton*>(Control(kNo));
    QPushButton* chosen = onEnter == QuestionDefault::Yes ? yes : no;
    yes->setDefault(chosen == yes);
    no->setDefault(chosen == no);
    chosen->setFocus(Qt::OtherFocusReason);
}

void CQuestionDlg::reject() {
    done(kNo);
}

} // namespace harvo
