/*
 * Keeps the verdict a screen gives on an entry field and drops it once the text changes. Accept,
 * Refuse, MarkRefused and Reset all go through SetVerdict, which stores the verdict together with
 * the text it was given for and sets the back colour. TextChanged compares later text with that
 * stored one and emits acceptanceLost when an accepted value goes.
 */
#include "screens/scan_field.h"

#include <QLineEdit>

#include "controls/styleable.h"
#include "controls/to_q_color.h"
#include "screens/screen_frame.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

CScanField::CScanField(IScreenFrame& frame, QLineEdit& edit, Marking marking)
    : QObject(&edit), m_frame(frame), m_edit(edit), m_marking(marking) {
    connect(&m_edit, &QLineEdit::textChanged, this, &CScanField::TextChanged);
}

void CScanField::Accept() {
    // Every verdict of acceptance is heard, so the operator need not look.
    m_frame.DialogHost().PlayCue(Cue::Accepted);
    SetVerdict(Verdict::Accepted);
}

void CScanField::Refuse() {
    SetVerdict(Verdict::Refused);
}

void CScanField::RefuseScan() {
    m_frame.DialogHost().PlayCue(Cue::Refused);
    MarkRefused();
}

void CScanField::MarkRefused() {
    // Clearing first lets TextChanged drop the old verdict; the refusal then belongs to the empty
    // text and holds until something is entered.
    m_edit.clear();
    SetVerdict(Verdict::Refused);
    if (m_marking == Marking::Plain) {
        if (auto* styled = dynamic_cast<IStyleable*>(&m_edit)) {
            styled->SetBackColour(ToQColor(CHarvoDoc::colourRed));
        }
        // Set after SetVerdict, which resets this flag and paints the field white again.
        m_shownRed = true;
    }
}

void CScanField::Reset() {
    SetVerdict(Verdict::Unchecked);
}

void CScanField::SetVerdict(Verdict verdict) {
    m_verdict = verdict;
    m_judgedText = m_edit.text();
    // A quantity is typed on after its check as the operator left it.
    if (m_marking != Marking::Coloured) {
        if (m_shownRed) {
            m_shownRed = false;
            if (auto* styled = dynamic_cast<IStyleable*>(&m_edit)) {
                styled->SetBackColour(ToQColor(CHarvoDoc::colourWhite));
            }
        }
        return;
    }
    const Colour& colour = verdict == Verdict::Accepted  ? CHarvoDoc::colourBrightGreen
                           : verdict == Verdict::Refused ? CHarvoDoc::colourRed
                                                         : CHarvoDoc::colourWhite;
    if (auto* styled = dynamic_cast<IStyleable*>(&m_edit)) {
        styled->SetBackColour(ToQColor(colour));
    }
    if (verdict != Verdict::Unchecked) {
        // The next scan replaces the judged code instead of joining it.
        m_edit.selectAll();
    }
}

void CScanField::TextChanged(const QString& text) {
    // With A12 accepted, A123 no longer matches the judged text, so the field turns unchecked and
    // acceptanceLost follows.
    if (m_verdict == Verdict::Unchecked || text == m_judgedText) {
        return;
    }
    // Read before SetVerdict overwrites the verdict.
    const bool wasAccepted = accepted();
    SetVerdict(Verdict::Unchecked);
    if (wasAccepted) {
        emit acceptanceLost();
    }
}

} // namespace harvo
