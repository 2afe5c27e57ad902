#include "screens/message_dlg.h"

#include <QLabel>

#include "controls/style_presets.h"
#include "controls/styleable.h"

namespace harvo {

const DialogTemplate& CMessageDlg::Template() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        172,
        112,
        53,
        {
            {kCaption, ControlKind::TitleLabel, "Static", {0, 1, 112, 13}, kCentre},
            {kText, ControlKind::StaticText, "Static", {2, 17, 107, 32}, kVCentre},
        }};
    return kTemplate;
}

CMessageDlg::CMessageDlg(QWidget* parent) : CTemplateDialog(Template(), parent) {
    ApplyTitleStyle(*StyledControl(kCaption));
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    m_closeTimer.setInterval(kCloseAfterMs);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { done(1); });
    // Centred on the screen until the texts decide the place.
    PlaceOnScreen(QRect(QPoint((240 - width()) / 2, (320 - height()) / 2), size()));
}

void CMessageDlg::SetTexts(const std::string& caption, const std::string& message) {
    SetControlText(kCaption, caption);
    SetControlText(kText, message);
    const bool twoLines = message.find('\n') != std::string::npos;
    const QRect place = twoLines ? QRect(27, 70, 184, 100) : QRect(27, 90, 184, 60);
    PlaceOnScreen(place);
    Control(kCaption)->setGeometry(0, 0, place.width(), 22);
    // At 7/4 pixel per dialog unit the template's label would reach below the
    // dialog and centre the text out of sight, so it fills the part under the
    // title instead.
    Control(kText)->setGeometry(3, 24, place.width() - 6, place.height() - 26);
}

void CMessageDlg::showEvent(QShowEvent* event) {
    CTemplateDialog::showEvent(event);
    m_closeTimer.start();
}

} // namespace harvo
