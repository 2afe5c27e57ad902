/*
 * Builds a message box of fixed width whose height follows its text. The constructor sets up the
 * controls and a hidden scroll area; SetTexts then fills in the texts and computes the positions
 * in pixels, replacing the places the template gave. It measures the text first, because that
 * decides where the button goes, how high the dialog is and whether the label moves into the
 * scroll area. A click on OK ends the dialog with kOk as its result.
 */
#include "screens/message_box_dlg.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "controls/style_presets.h"
#include "controls/styleable.h"

namespace harvo {

namespace {

const DialogTemplate& MessageBoxTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        170,
        126,
        60,
        {
            {CMessageBoxDlg::kCaption, ControlKind::TitleLabel, "", {0, 0, 126, 13}, kCentre},
            {CMessageBoxDlg::kIcon, ControlKind::StaticText, "", {3, 17, 18, 18}},
            {CMessageBoxDlg::kText, ControlKind::StaticText, "", {25, 17, 98, 24}},
            {CMessageBoxDlg::kOk, ControlKind::DefaultPushButton, "OK", {43, 44, 40, 14}},
        }};
    return kTemplate;
}

// Pixels on the device screen of 240 by 320.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kWidth = 220;
constexpr int kTitleHeight = 23;
constexpr int kMargin = 6;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 25;

} // namespace

CMessageBoxDlg::CMessageBoxDlg(QWidget* parent) : CTemplateDialog(MessageBoxTemplate(), parent) {
    ApplyTitleStyle(*StyledControl(kCaption));
    auto* text = static_cast<QLabel*>(Control(kText));
    text->setWordWrap(true);
    // Shows a message with angle brackets as written; by default the label would guess whether its
    // text is rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("messageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Without a focus of its own the area leaves the focus on OK when the text is tapped.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->hide();
    auto* ok = static_cast<QPushButton*>(Control(kOk));
    connect(ok, &QPushButton::clicked, this, [this] { done(kOk); });
    ok->setFocus(Qt::OtherFocusReason);
}

void CMessageBoxDlg::SetTexts(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    SetControlText(kCaption, caption);
    SetControlText(kText, text);

    auto* iconLabel = static_cast<QLabel*>(Control(kIcon));
    const bool withIcon = icon != MessageIcon::None;
    if (withIcon) {
        const QStyle::StandardPixmap pixmap = icon == MessageIcon::Error
                                                  ? QStyle::SP_MessageBoxCritical
                                                  : QStyle::SP_MessageBoxInformation;
        iconLabel->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(kIconSize));
    }
    iconLabel->setVisible(withIcon);

    // With an icon the text starts at 6 + 32 + 6 = 44 and is 220 - 44 - 6 = 170 wide; without one
    // it starts at 6 and is 208 wide.
    const int textX = withIcon ? kMargin + kIconSize + kMargin : kMargin;
    const int textWidth = kWidth - textX - kMargin;
    auto* label = static_cast<QLabel*>(Control(kText));
    // The highest text that fits: 320 - 12 - 23 - 25 - 18 = 242. The dialog is then 308 high,
    // which leaves 6 pixels above and below it.
    const int roomForText =
        kScreenHeight - 2 * kMargin - kTitleHeight - kButtonHeight - 3 * kMargin;
    // Wrapping breaks only between words, so a word too wide for the line makes this rectangle
    // wider than textWidth, which the label's height alone would not reveal.
    const QRect wrapped = label->fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20),
                                                            Qt::TextWordWrap, label->text());
    const bool scroll =
        wrapped.width() > textWidth || label->heightForWidth(textWidth) > roomForText;
    // A text that fits gets its own height, but at least the icon's 32 pixels, or 16 without an
    // icon, so an empty text still leaves a row.
    const int textHeight =
        scroll ? roomForText
               : std::clamp(std::max(label->heightForWidth(textWidth), withIcon ? kIconSize : 0),
                            16, roomForText);
    const int textY = kTitleHeight + kMargin;
    const int buttonY = textY + textHeight + kMargin;
    const int height = buttonY + kButtonHeight + kMargin;

    Control(kCaption)->setGeometry(0, 0, kWidth, kTitleHeight);
    iconLabel->setGeometry(kMargin, textY, kIconSize, kIconSize);
    if (scroll) {
        // The label moves into the scroll area, as wide as the area leaves
        // beside its scroll bar or as its widest word, and as high as its
        // lines.
        const int inner = textWidth - m_scroll->verticalScrollBar()->sizeHint().width();
        const int widest =
            label->fontMetrics()
                .boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, label->text())
                .width();
        const int width = std::max(inner, widest);
        m_scroll->setGeometry(textX, textY, textWidth, textHeight);
        m_scroll->setWidget(label);
        // The scroll area does not resize its widget by default, so the label gets its full size
        // here.
        label->resize(width, label->heightForWidth(width));
        m_scroll->show();
    } else {
        label->setGeometry(textX, textY, textWidth, textHeight);
    }
    Control(kOk)->setGeometry((kWidth - kButtonWidth) / 2, buttonY, kButtonWidth, kButtonHeight);
    PlaceOnScreen(QRect((kScreenWidth - kWidth) / 2, (kScreenHeight - height) / 2, kWidth, height));
}

// Asked relative to the dialog, so the answer holds even before the dialog itself is shown.
bool CMessageBoxDlg::scrolls() const {
    return m_scroll->isVisibleTo(this);
}

} // namespace harvo
