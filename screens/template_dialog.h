#pragma once

#include <string>

#include <QDialog>

#include "screens/dialog_template.h"
#include "screens/template_builder.h"

namespace harvo {

class IStyleable;

// A small modal dialog built from a template: a pop-up window with a thin
// border and no caption bar, placed in coordinates of the device screen (the
// main window), as the handheld places its dialogs.
class CTemplateDialog : public QDialog {
    Q_OBJECT

public:
    // The ids the dialogs' templates share.
    static constexpr int kOk = 1; // OK, or Yes where the dialog asks
    static constexpr int kText = 1034;
    static constexpr int kCaption = 1035;
    static constexpr int kTextField = 1144; // a longer text that scrolls

    CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent);

    QWidget* Control(int id) const;
    IStyleable* StyledControl(int id) const;
    void SetControlText(int id, const std::string& text);

    // Places the dialog at x, y of the device screen with the given size.
    void PlaceOnScreen(const QRect& screenRect);
    // Where the dialog stands on the device screen.
    QRect ScreenRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Labels grow to their fonts' height before the dialog first shows.
    void showEvent(QShowEvent* event) override;

private:
    QPoint ScreenOrigin() const;

    ControlMap m_controls;
};

} // namespace harvo
