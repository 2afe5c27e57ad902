#include "screens/form_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "controls/icon_button.h"
#include "controls/styled_control.h"
#include "controls/to_q_string.h"
#include "screens/screen_frame.h"
#include "screens/shown_text.h"

namespace harvo {

CFormView::CFormView(IScreenFrame& frame, const DialogTemplate& dialogTemplate, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_templateId(dialogTemplate.id) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    resize(DialogUnitsToPixels(dialogTemplate.width), DialogUnitsToPixels(dialogTemplate.height));
    m_controls = TemplateBuilder::Build(dialogTemplate, *this);
    for (const auto& [id, control] : m_controls) {
        control->installEventFilter(this);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            const unsigned command = static_cast<unsigned>(id);
            connect(button, &QAbstractButton::clicked, this,
                    [this, command] { OnCommand(command); });
        }
    }
}

CFormView::~CFormView() = default;

CHarvoDoc& CFormView::Document() const {
    return m_frame.Document();
}

QWidget* CFormView::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

IStyledControl* CFormView::StyledControl(int id) const {
    return dynamic_cast<IStyledControl*>(Control(id));
}

CIconButton* CFormView::IconButton(int id) const {
    return qobject_cast<CIconButton*>(Control(id));
}

void CFormView::SetControlText(int id, const std::string& text) {
    QWidget* control = Control(id);
    // Labels and buttons show answer texts; they get no more than they can
    // show. Fields keep what the operator may edit whole.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ShownText(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(ToQString(text));
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
        multi->setPlainText(ToQString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ShownText(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex(combo->findText(ToQString(text)));
    }
}

std::string CFormView::ControlText(int id) const {
    QWidget* control = Control(id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        value = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        value = edit->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
        value = multi->toPlainText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        value = button->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        value = combo->currentText();
    }
    return value.toStdString();
}

void CFormView::UpdateData(DataDirection direction) {
    CDataExchange exchange(*this, direction);
    DoDataExchange(exchange);
}

void CFormView::DoDataExchange(CDataExchange&) {}

void CFormView::InitialUpdate() {
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    OnInitialUpdate();
    TemplateBuilder::FitLabelsToFonts(*this);
}

void CFormView::Activate() {
    OnActivateView();
    TemplateBuilder::FitLabelsToFonts(*this);
}

bool CFormView::OnCommand(unsigned) {
    return false;
}

bool CFormView::HandlesCommand(unsigned) const {
    return false;
}

bool CFormView::PreTranslateKey(QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return OnEnterKey(FocusedControlId());
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return OnArrowKey(event.key(), FocusedControlId());
    default:
        return false;
    }
}

bool CFormView::OnEnterKey(int) {
    return false;
}

bool CFormView::OnArrowKey(int, int) {
    return false;
}

void CFormView::OnFocusIn(int) {}

void CFormView::OnFocusOut(int) {}

void CFormView::LayoutBottomBar(const std::array<int, 6>& buttons, int statusStripId) {
    m_bottomBar = buttons;
    m_statusStripId = statusStripId;
    m_frame.LayoutBottomBar(*this, buttons, statusStripId);
}

int CFormView::FocusedControlId() const {
    // Not QApplication::focusWidget(): that is empty while the window is not
    // active, which without a window manager is the case after every dialog
    // until the window is activated again, and keys still reach the window's
    // focus widget meanwhile.
    for (QWidget* widget = window()->focusWidget(); widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
        if (const int id = TemplateBuilder::ControlId(widget); id != -1 && Control(id) == widget) {
            return id;
        }
    }
    return -1;
}

bool CFormView::IsFocusMove(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

bool CFormView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const int id = TemplateBuilder::ControlId(qobject_cast<QWidget*>(watched));
        if (id != -1 && IsFocusMove(static_cast<QFocusEvent*>(event)->reason())) {
            if (event->type() == QEvent::FocusIn) {
                OnFocusIn(id);
            } else {
                OnFocusOut(id);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace harvo
