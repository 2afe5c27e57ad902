#include "screens/question_dlg.h"

#include <algorithm>
#include <cmath>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>

#include "controls/style_presets.h"
#include "controls/styleable.h"

namespace harvo {

namespace {

// The height the field's own text layout gives `message` at the field's
// `width`, frame and margins included. It lays the lines out as the field
// does, line by line with the field's font and wrap mode, rather than with
// the font metrics' estimate, which breaks lines at other places. The line
// width is taken two pixels short of the field's, so a rounding in the
// field's layout never needs a line more than was measured: a field a line
// short shows a scroll bar, which narrows the lines and hides the last one.
int FieldHeightFor(const QPlainTextEdit& field, int width, const QString& message) {
    const qreal margin = field.document()->documentMargin();
    const int frame = field.frameWidth();
    const qreal lineWidth = width - 2 * frame - 2 * margin - 2;
    QTextOption option = field.document()->defaultTextOption();
    option.setWrapMode(field.wordWrapMode());
    qreal height = 0;
    const QStringList paragraphs = message.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, field.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            height += line.height();
        }
        layout.endLayout();
    }
    // The field keeps its scroll bar off only while the lines end a margin
    // and a pixel above its bottom, below the margin above them.
    return static_cast<int>(std::ceil(height + 3 * margin + 1)) + 2 * frame;
}

} // namespace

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
    const int room = kScreenHeight - 2 * kMargin - kTitleHeight - kButtonHeight - 3 * kMargin;
    const int needed = FieldHeightFor(*field, fieldWidth, message);
    const int fieldHeight = std::clamp(needed, 40, room);
    // Only a text longer than the whole screen scrolls.
    field->setProperty(kScrollsWhenLong, needed > room);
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
