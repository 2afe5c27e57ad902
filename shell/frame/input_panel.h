#pragma once

#include <vector>

#include <QRectF>
#include <QString>
#include <QWidget>

namespace harvo {

// The on-screen keyboard in the lower part of the device screen. A tap on a key
// sends that key to the focused control of the window as a key press and
// release, exactly as a hardware keyboard or the scanner's keyboard wedge
// would, so Enter on it also reaches the screens and the frame's navigation.
// The keyboard never takes the focus itself.
class CInputPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelHeight = 80;

    struct Key {
        QRectF rect;
        int code = 0; // Qt::Key
        QString text; // lower-case text, empty for keys without text
        QString label;
    };

    explicit CInputPanel(QWidget* parent = nullptr);

    void SetShown(bool shown);
    bool isShown() const { return isVisible(); }

    const std::vector<Key>& keys() const { return m_keys; }
    // The centre of the key showing `label`, for tests and tooling.
    QPoint KeyCentre(const QString& label) const;

signals:
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutKeys();
    void Type(const Key& key);
    int KeyAt(const QPointF& point) const;

    std::vector<Key> m_keys;
    int m_pressedKey = -1;
    bool m_shift = false;
};

} // namespace harvo
