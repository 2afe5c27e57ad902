#include "shell/frame/about_dlg.h"

#include <string>

#include <QDialogButtonBox>
#include <QLabel>

#include "controls/to_q_string.h"
#include "wire/service_constants.h"

namespace harvo {

namespace {

const DialogTemplate& AboutTemplate() {
    // Replaced by the translated title; it sizes the label until then.
    static const std::string kTitle = "Harvo Version " + std::string(wire::kApplicationVersion);
    static const DialogTemplate kTemplate{
        100,
        130,
        50,
        {
            {-1, ControlKind::Picture, ":/images/harvo.svg", {6, 18, 20, 20}},
            {1031, ControlKind::Label, kTitle, {29, 7, 95, 8}},
            {1017, ControlKind::Label, "Version", {29, 21, 33, 8}},
            {1000, ControlKind::Label, "", {68, 21, 43, 8}},
            {1032, ControlKind::Label, "Warehouse handheld", {29, 33, 93, 8}},
        }};
    return kTemplate;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("About Harvo"));
    m_controls = TemplateBuilder::Build(AboutTemplate(), *this);
    TemplateBuilder::FitLabelsToFonts(*this);
    static_cast<QLabel*>(Control(1000))->setText(ToQString(wire::kApplicationVersion));
    // The handheld closes it from its title bar; here it has an OK button.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    const int width = DialogUnitsToPixels(AboutTemplate().width);
    const int height = DialogUnitsToPixels(AboutTemplate().height);
    buttons->setGeometry(0, height, width - 4, 28);
    setFixedSize(width, height + 32);
    // Centred on the device screen by itself: without a window manager nothing
    // else places it, and on a large display it must not follow the display.
    if (parent != nullptr) {
        QWidget* screen = parent->window();
        move(screen->mapToGlobal(QPoint((screen->width() - this->width()) / 2,
                                        (screen->height() - this->height()) / 2)));
    }
}

QWidget* CAboutDlg::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CAboutDlg::SetTexts(const std::string& title, const std::string& versionCaption) {
    static_cast<QLabel*>(Control(1031))->setText(QString::fromStdString(title));
    static_cast<QLabel*>(Control(1017))->setText(QString::fromStdString(versionCaption));
}

} // namespace harvo
