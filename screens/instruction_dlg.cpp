#include "screens/instruction_dlg.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/shown_text.h"
#include "shell/document/app_constants.h"

namespace harvo {

namespace {

std::string WithCarriageReturns(const std::string& text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

} // namespace

const DialogTemplate& CInstructionDlg::Template() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        198,
        133,
        63,
        {
            {kOk, ControlKind::DefaultPushButton, "OK", {38, 49, 50, 14}},
            {kCaption, ControlKind::TitleLabel, "Instructions Title", {0, 0, 133, 23}},
            {kTextField, ControlKind::MultiLineEdit, "", {1, 22, 130, 28}, kReadOnly | kVScroll},
        }};
    return kTemplate;
}

CInstructionDlg::CInstructionDlg(QWidget* parent, int screenWidth)
    : CTemplateDialog(Template(), parent) {
    constexpr int content = AppConstants::nContentHeight;
    const int w = screenWidth;
    ApplyTitleStyle(*StyledControl(kCaption));
    PlaceOnScreen(QRect(0, 25, w, content + 48));
    Control(kCaption)->setGeometry(0, 0, w, 23);
    Control(kTextField)->setGeometry(0, 23, w, content - 24);
    // Instructions of any length scroll in their field.
    Control(kTextField)->setProperty(kScrollsWhenLong, true);
    ApplyColourStyle(*StyledControl(kTextField), 17, QColor(0, 0, 255), Qt::white,
                     FontWeight::Normal);
    Control(kOk)->setGeometry(w / 2 - 35, content + 3, 70, 25);
    Control(kOk)->raise();
    connect(static_cast<QPushButton*>(Control(kOk)), &QPushButton::clicked, this,
            [this] { done(1); });
}

void CInstructionDlg::SetTexts(const std::string& message, const std::string& title,
                               const std::string& buttonText) {
    m_message = WithCarriageReturns(message);
    // Qt's text field breaks lines at a line feed alone, so the pairs go back
    // to single line feeds on their way into it.
    QString shown = ShownText(m_message, kMaxInstructionCharacters);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static_cast<QPlainTextEdit*>(Control(kTextField))->setPlainText(shown);
    SetControlText(kCaption, title);
    SetControlText(1, buttonText);
}

void CInstructionDlg::paintEvent(QPaintEvent*) {
    // The strip below the message field, where the button stands, is blue like
    // the field.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 255));
}

} // namespace harvo
