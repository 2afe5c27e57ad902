#include "screens/scan_field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include "controls/styled_control.h"
#include "controls/to_q_color.h"
#include "screens/form_view.h"
#include "screens/screen_frame.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

CScanField::CScanField(IScreenFrame& frame, QLineEdit& edit, Marking marking)
    : QObject(&edit), m_frame(frame), m_edit(edit), m_marking(marking) {
    m_edit.installEventFilter(this);
    connect(&m_edit, &QLineEdit::textChanged, this, &CScanField::TextChanged);
}

bool CScanField::HasFocus() const {
    return m_edit.window()->focusWidget() == &m_edit;
}

void CScanField::Focus() {
    if (HasFocus()) {
        return;
    }
    // A window that is not active sends no focus events; the move into the
    // field is the same move all the same.
    const bool silent = !m_edit.window()->isActiveWindow();
    m_edit.setFocus(Qt::OtherFocusReason);
    if (silent) {
        Entered();
    }
}

void CScanField::Accept() {
    // Every verdict of acceptance is heard, so the operator need not look.
    m_frame.DialogHost().PlayCue(Cue::Accepted);
    SetVerdict(Verdict::Accepted);
}

void CScanField::Refuse() {
    SetVerdict(Verdict::Refused);
}

void CScanField::Reset() {
    SetVerdict(Verdict::Unchecked);
}

void CScanField::SetVerdict(Verdict verdict) {
    m_verdict = verdict;
    m_judgedText = m_edit.text();
    // A quantity is typed on after its check as the operator left it.
    if (m_marking != Marking::Coloured) {
        return;
    }
    const Colour& colour = verdict == Verdict::Accepted  ? CHarvoDoc::colourBrightGreen
                           : verdict == Verdict::Refused ? CHarvoDoc::colourRed
                                                         : CHarvoDoc::colourWhite;
    if (auto* styled = dynamic_cast<IStyledControl*>(&m_edit)) {
        styled->SetBackColour(ToQColor(colour));
    }
    if (verdict != Verdict::Unchecked) {
        // The next scan replaces the judged code instead of joining it.
        m_edit.selectAll();
    }
}

void CScanField::TextChanged(const QString& text) {
    if (m_verdict == Verdict::Unchecked || text == m_judgedText) {
        return;
    }
    const bool wasAccepted = accepted();
    SetVerdict(Verdict::Unchecked);
    if (wasAccepted) {
        emit acceptanceLost();
    }
}

void CScanField::RaiseKeyboardIfAsked() {
    if (m_frame.Document().showScreenKeyboard == "Y") {
        m_frame.SetInputPanel(InputPanelRequest::Raise);
    }
}

void CScanField::Entered() {
    RaiseKeyboardIfAsked();
    // Every entry starts the field afresh, so a scan never lands behind an
    // earlier one.
    m_edit.clear();
}

void CScanField::Left() {
    // Focus that goes nowhere means the window is closing, when the frame may
    // be half gone; only a move to another control lowers the keyboard.
    if (QApplication::focusWidget() != nullptr) {
        m_frame.SetInputPanel(InputPanelRequest::Lower);
    }
}

bool CScanField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_edit ||
        (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)) {
        return QObject::eventFilter(watched, event);
    }
    const bool move = CFormView::IsFocusMove(static_cast<QFocusEvent*>(event)->reason());
    if (event->type() == QEvent::FocusIn) {
        if (move) {
            Entered();
        } else {
            // Back from a dialog or a menu: the keyboard a question lowered
            // comes up again, and the value stays.
            RaiseKeyboardIfAsked();
        }
    } else if (move) {
        Left();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace harvo
