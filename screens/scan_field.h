#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace harvo {

class IScreenFrame;

// An entry field of a screen that takes scans and typed values ended by
// Enter, and the one place for the rules all of them follow.
//
// Focus: a real move of the focus into the field (a tap, Tab, the screen
// moving it there) starts the field afresh, empty, and raises the on-screen
// keyboard when the settings ask for it; a real move out lowers it. The focus
// leaving and coming back with a dialog, a menu or the window's activation is
// no move: the value stays, only the keyboard comes up again when asked for.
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

    CScanField(IScreenFrame& frame, QLineEdit& edit, Marking marking = Marking::Coloured);

    QLineEdit& edit() const { return m_edit; }
    Verdict verdict() const { return m_verdict; }
    bool accepted() const { return m_verdict == Verdict::Accepted; }

    // Whether the field is the control the window hands keys to, also while
    // the window is not the active one.
    bool HasFocus() const;
    // Moves the focus into the field as a real move: it starts afresh unless
    // it had the focus already.
    void Focus();

    void Accept();
    void Refuse();
    // No verdict, white; the text stays.
    void Reset();

signals:
    // The accepted value changed or was emptied: it is no longer accepted.
    void acceptanceLost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetVerdict(Verdict verdict);
    void RaiseKeyboardIfAsked();
    void Entered();
    void Left();
    void TextChanged(const QString& text);

    IScreenFrame& m_frame;
    QLineEdit& m_edit;
    Marking m_marking;
    Verdict m_verdict = Verdict::Unchecked;
    // The text the verdict was given for.
    QString m_judgedText;
};

} // namespace harvo
