#pragma once

#include <string>
#include <vector>

#include <QRect>

class QFont;
class QString;
class QWidget;

namespace harvo::test {

// Looks at what a window and its open pop-ups show and notes every fault an
// operator would see on the handheld's screen: a control or pop-up that leaves
// the screen or is cut off by the control it stands in, a text that does not fit
// its control (cut, elided or with its descenders gone), a letter its font has
// no glyph for, and two controls that overlap. It reads the widgets' geometry and fonts only and
// never changes them.
class LayoutAudit final {
public:
    // The screen in global coordinates.
    explicit LayoutAudit(const QRect& screen) : m_screen(screen) {}

    // Every visible control of the window, every visible pop-up and every other
    // visible top-level window (a dialog) is checked, and the controls of one
    // parent must not overlap.
    void CheckAll(const std::string& where);

    // One window's controls, with or without the overlap check.
    enum class Overlaps { Checked, Ignored };
    void CheckWindow(QWidget& window, const std::string& where, Overlaps overlaps);

    // The control is shown whole: inside the screen, not cut off by its
    // parents and not covered by any of the given widgets.
    void CheckUncovered(QWidget& control, const std::vector<QWidget*>& covers,
                        const std::string& where);

    const std::vector<std::string>& findings() const { return m_findings; }
    // All findings, one a line, for a failure message.
    std::string Report() const;

private:
    void CheckTree(QWidget& widget, const std::string& where, Overlaps overlaps);
    void CheckPlace(QWidget& widget, const std::string& where);
    void CheckText(QWidget& widget, const std::string& where);
    void CheckGlyphs(const QWidget& widget, const QFont& font, const QString& text,
                     const std::string& where);
    void CheckSiblings(QWidget& parent, const std::string& where);
    void Note(const std::string& where, const QWidget& widget, const std::string& what);

    QRect m_screen;
    std::vector<std::string> m_findings;
};

} // namespace harvo::test
