#pragma once

#include <QTimer>
#include <QWidget>

namespace harvo {

// The strip along the top of the handheld's screen: the window title on the
// left, the time on the right.
class CTitleStrip final : public QWidget {
    Q_OBJECT

public:
    explicit CTitleStrip(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateTime();

    QString m_title;
    QString m_time;
    QTimer m_clock;
};

} // namespace harvo
