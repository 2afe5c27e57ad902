#pragma once

#include <string>

#include <QDialog>

#include "screens/template_builder.h"

namespace harvo {

// The about box: the program's title, its version and a line about it.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);

    // Both already translated.
    void SetTexts(const std::string& title, const std::string& versionCaption);

    QWidget* Control(int id) const;

private:
    ControlMap m_controls;
};

} // namespace harvo
