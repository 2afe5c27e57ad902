#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace harvo {

class IScreenFrame;

// The verdict of an entry field of a screen that takes scans and typed values
// ended by Enter. The screen registers the field with CFormView::AddScanField,
// whose focus rules it follows: every real move of the focus into it starts it
// afresh, empty.
//
// Verdict: the screen judges the value (the server accepted the location, the
// quantity passed the check of Enter) and tells the field. In a coloured
// field an accepted value shows green, a refused one red, and the text is
// selected so the next scan replaces it; a plain field shows neither. A verdict holds for the text
// it was given for only: any change of that text, the operator's or the emptying on entry, takes
// the field back to unchecked white, and a lost acceptance emits acceptanceLost, so nothing is ever
// started from a value the field no longer shows. A screen that empties the field as part of its
// verdict does so before giving it.
//
// It never judges a value itself and never talks to the server.
class CScanField final : public QObject {
    Q_OBJECT

public:
    enum class Verdict { Unchecked, Accepted, Refused };
    // Coloured fields show their verdict as the back colour; plain ones
    // (quantities) do not.
    enum class Marking { Coloured, Plain };
    // What the field takes: any text, or digits only (quantities).
    enum class Content { Any, Digits };

    CScanField(IScreenFrame& frame, QLineEdit& edit, Marking marking = Marking::Coloured);

    QLineEdit& edit() const { return m_edit; }
    Verdict verdict() const { return m_verdict; }
    bool accepted() const { return m_verdict == Verdict::Accepted; }

    void Accept();
    void Refuse();
    // A scan the field cannot take: the field is emptied and shows red, a
    // plain one too, with the refused cue.
    void RefuseScan();
    // The same without the cue, for a refusal that brought its own message.
    void MarkRefused();
    // No verdict, white; the text stays.
    void Reset();

signals:
    // The accepted value changed or was emptied: it is no longer accepted.
    void acceptanceLost();

private:
    void SetVerdict(Verdict verdict);
    void TextChanged(const QString& text);

    IScreenFrame& m_frame;
    QLineEdit& m_edit;
    Marking m_marking;
    Verdict m_verdict = Verdict::Unchecked;
    // A plain field shows red only for a refused scan, until its text changes.
    bool m_shownRed = false;
    // The text the verdict was given for.
    QString m_judgedText;
};

} // namespace harvo
