/*
 * Shows and hides the controls of the two tab pages and keeps the path field in step with the
 * standard or custom choice. A tab change hides the old page, then shows the new one, and the
 * system page settles the path choice both times. The choice has no member of its own: an empty or
 * default m_customPath means standard.
 */
#include "screens/setting_view.h"

#include <QAbstractButton>
#include <QLineEdit>

// The two tab pages of the settings screen and the choice of the web service
// path on the system page.

namespace harvo {

void CSettingView::ApplyPageRules(Page page, Visibility visibility) {
    constexpr int kUserPage[] = {kKeyboardCheck, kLanguageCaption,  kLanguageList,
                                 kCuesCheck,     kCueVolumeCaption, kCueVolumeList};
    constexpr int kSystemPage[] = {
        kPlantCodeCaption, kPdaCodeCaption, kHostCaption, kPortCaption, kDataStorageCaption,
        kPlantCode,        kPdaCode,        kHost,        kPort,        kStorageList,
        kStandardPath,     kCustomPath,     kPathField};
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
    // Runs on hiding too, so a custom choice left with an empty field is back on standard after a
    // tab change.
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
    // An empty or default text must not overwrite the path remembered earlier.
    if (!IsStandardPath(typed)) {
        m_rememberedPath = typed;
    }
    Control(kPathField)->setEnabled(false);
    m_customPath.clear();
    UpdateData(DataDirection::ToControls);
    // The check reads the fields back into the members, so the path control must already be empty
    // or the old path would return.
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
    // With nothing remembered the path stays empty, and OK and Test keep their state.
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
