/*
 * Paints one of three looks from shared state: busy wins over a note, and a note over the title
 * and time. The setters and two timers change that state and then ask for a repaint; paintEvent
 * only reads it.
 */
#include "shell/frame/title_strip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTime>

#include "controls/style_presets.h"

namespace harvo {

CTitleStrip::CTitleStrip(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("titleStrip"));
    // Fills m_time now, as the clock's first tick comes a second later.
    UpdateTime();
    connect(&m_clock, &QTimer::timeout, this, &CTitleStrip::UpdateTime);
    m_clock.start(1000);
    m_noteTimer.setSingleShot(true);
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        m_note.clear();
        update();
    });
}

void CTitleStrip::ShowNote(const QString& note) {
    m_note = note;
    // Starting a running timer restarts it, so a second note gets its full four seconds.
    m_noteTimer.start(4000);
    update();
}

void CTitleStrip::UpdateTime() {
    // Hours and minutes, as the handheld's title bar shows them.
    const QString now = QTime::currentTime().toString(QStringLiteral("H:mm"));
    // The clock ticks each second but the text changes once a minute, so the other ticks cause no
    // repaint.
    if (now != m_time) {
        m_time = now;
        update();
    }
}

void CTitleStrip::SetBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    // The call that follows blocks the event loop between its slices; the
    // sign must stand before the first one.
    if (isVisible()) {
        repaint();
    }
}

void CTitleStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_busy) {
        painter.fillRect(rect(), QColor(255, 170, 0));
        painter.setPen(Qt::black);
    } else if (!m_note.isEmpty()) {
        painter.fillRect(rect(), QColor(200, 0, 0));
        painter.setPen(Qt::white);
    } else {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0.0, QColor(40, 78, 150));
        gradient.setColorAt(1.0, QColor(14, 34, 80));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
    }
    painter.setFont(MakeArialFont(17, FontWeight::Bold, FontQuality::ClearType));
    const QRect text = rect().adjusted(6, 0, -6, 0);
    // A note's timer runs on while busy hides it: with three seconds of busy, a note shown at its
    // start is seen for about one second. It takes the whole width, so the time is left out.
    if (!m_note.isEmpty() && !m_busy) {
        painter.setFont(MakeArialFont(13, FontWeight::Bold, FontQuality::ClearType));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_note, Qt::ElideRight, text.width()));
        return;
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(MakeArialFont(15, FontWeight::Normal, FontQuality::ClearType));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, m_time);
}

} // namespace harvo
