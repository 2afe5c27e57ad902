#include "screens/setting_view.h"

#include <QAbstractButton>
#include <QLineEdit>

// The two tab pages of the settings screen and the choice of the web service
// path on the system page.

namespace harvo {

namespace {

constexpr int kUserPage[] = {1014, 1020, 1012, 1025, 1026, 1013};
constexpr int kSystemPage[] = {1021, 1022, 1023, 1024, 1019, 1041, 1042,
                               1043, 1044, 1011, 1060, 1067, 1068};

} // namespace

void CSettingView::ApplyPageRules(Page page, Visibility visibility) {
    const bool shown = visibility == Visibility::Shown;
    if (page == Page::User) {
        for (const int id : kUserPage) {
            Control(id)->setVisible(shown);
        }
        return;
    }
    for (const int id : kSystemPage) {
        Control(id)->setVisible(shown);
    }
    ApplyPathChoice();
}

void CSettingView::ApplyPathChoice() {
    if (!IsStandardPath(m_customPath)) {
        ControlAs<QAbstractButton>(kCustomPath)->setChecked(true);
        Control(kPathField)->setEnabled(true);
        return;
    }
    ControlAs<QAbstractButton>(kStandardPath)->setChecked(true);
    m_customPath.clear();
    UpdateData(DataDirection::ToControls);
    Control(kPathField)->setEnabled(false);
}

void CSettingView::ChooseStandardPath() {
    const std::string typed = ControlText(kPathField);
    if (!IsStandardPath(typed)) {
        m_rememberedPath = typed;
    }
    Control(kPathField)->setEnabled(false);
    m_customPath.clear();
    UpdateData(DataDirection::ToControls);
    CheckRequiredValues();
}

void CSettingView::ChooseCustomPath() {
    Control(kPathField)->setEnabled(true);
    Control(kPathField)->setFocus();
    // A path being typed stays; an empty field gets back the custom path the
    // operator had before choosing the standard one.
    m_customPath = ControlText(kPathField);
    if (IsStandardPath(m_customPath)) {
        m_customPath = m_rememberedPath;
    }
    UpdateData(DataDirection::ToControls);
    if (!m_customPath.empty()) {
        CheckRequiredValues();
    }
}

void CSettingView::TabChanged(int index) {
    const Page next = index == 1 ? Page::System : Page::User;
    if (next == m_page) {
        return;
    }
    ApplyPageRules(m_page, Visibility::Hidden);
    m_page = next;
    ApplyPageRules(m_page, Visibility::Shown);
}

} // namespace harvo
