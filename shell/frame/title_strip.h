#pragma once

#include <QTimer>
#include <QWidget>

namespace harvo {

// The strip along the top of the handheld's screen: the window title on the
// left, the time on the right. While the program waits for the server the
// strip turns amber, the busy sign an operator without a pointer sees.
class CTitleStrip final : public QWidget {
    Q_OBJECT

public:
    explicit CTitleStrip(const QString& title, QWidget* parent = nullptr);

    // Shows or hides the busy sign at once, without waiting for the event loop.
    void SetBusy(bool busy);
    bool busy() const { return m_busy; }
    // A short note in place of the title, white on red, for a few seconds.
    void ShowNote(const QString& note);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateTime();

    QString m_title;
    QString m_time;
    QTimer m_clock;
    QTimer m_noteTimer;
    QString m_note;
    bool m_busy = false;
};

} // namespace harvo
