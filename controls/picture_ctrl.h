#pragma once

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace harvo {

// A picture control: draws one SVG picture of the resources scaled to fill the
// control, so a screen may move and size it freely.
class CPictureCtrl final : public QWidget {
    Q_OBJECT

public:
    explicit CPictureCtrl(const QString& resourcePath, QWidget* parent = nullptr);
    ~CPictureCtrl() override;

    const QString& resourcePath() const { return m_resourcePath; }
    bool isValid() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_resourcePath;
    QSvgRenderer* m_renderer = nullptr;
};

} // namespace harvo
