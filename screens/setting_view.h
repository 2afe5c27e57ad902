#pragma once

#include <string>

#include "screens/form_view.h"
#include "screens/screen_operations.h"

class QComboBox;

namespace harvo {

// The settings screen (screen 1), behind the settings password: the language
// and the on-screen keyboard on the user page; plant code, device code, host,
// port, data storage and web service path on the system page. It tests the
// connection with the values on the screen before anything is saved, and on
// saving moves the data folder when the storage location changes. It never
// saves or tests while a required value (plant code, device code, host, a port
// other than 0) is missing.
class CSettingView final : public CFormView, public ISettingsSaver {
    Q_OBJECT

public:
    static constexpr int kOkButton = 1015;
    static constexpr int kCancelButton = 1016;
    static constexpr int kTestButton = 1001;
    static constexpr int kTabs = 1057;
    static constexpr int kStandardPath = 1060;
    static constexpr int kCustomPath = 1067;
    static constexpr int kPathField = 1068;
    static constexpr int kPlantCode = 1041;
    static constexpr int kPdaCode = 1042;
    static constexpr int kHost = 1043;
    static constexpr int kPort = 1044;
    static constexpr int kStorageList = 1011;
    static constexpr int kLanguageList = 1012;
    static constexpr int kKeyboardCheck = 1014;
    static constexpr int kCuesCheck = 1025;
    static constexpr int kCueVolumeList = 1013;
    static constexpr int kLanguageCaption = 1020;
    static constexpr int kCueVolumeCaption = 1026;
    static constexpr int kPlantCodeCaption = 1021;
    static constexpr int kPdaCodeCaption = 1022;
    static constexpr int kHostCaption = 1023;
    static constexpr int kPortCaption = 1024;
    static constexpr int kDataStorageCaption = 1019;
    // Positions of the screen's items in its soft-key set.
    static constexpr int kOkSoftKey = 0;
    static constexpr int kCancelSoftKey = 1;
    static constexpr int kTestSoftKey = 2;

    enum class Page { User = 0, System = 1 };

    explicit CSettingView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;
    bool PreTranslateKey(QKeyEvent& event) override;

    // Writes the values on the screen to the settings file and the document.
    // When the file cannot be written the operator is told why, and the
    // document, the file and the data folder stay as they were.
    bool SaveSettings() override;

    // Sends the settings message with the values on the screen; saves nothing.
    void TestConnection();

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    bool KeyboardWanted() const override;

private:
    enum class Visibility { Hidden, Shown };

    // The template is in setting_view_template.cpp.
    static const DialogTemplate& Template();

    // The set-up, the data exchange, the checks, commands and keys are in
    // setting_view.cpp; the pages and the path choice in setting_view_pages.cpp;
    // the connection test and the save in setting_view_save.cpp.

    QComboBox* List(int id) const;
    void FillStorageList();
    void FillLanguageList();
    void FillCueVolumeList();
    void ExchangePort(CDataExchange& exchange);
    void ExchangeEdit(CDataExchange& exchange, int id, std::string& value);
    void ApplyPageRules(Page page, Visibility visibility);
    void ApplyPathChoice();
    void ChooseStandardPath();
    void ChooseCustomPath();
    void TabChanged(int index);
    void CheckRequiredValues();
    bool RequiredValuesPresent() const;
    void EnableSaveAndTest(bool enabled);
    bool IsEditField(int id) const;
    static bool IsStandardPath(const std::string& path);

    std::string m_storageText;
    std::string m_languageText;
    bool m_keyboard = false;
    bool m_cuesOn = true;
    std::string m_cueVolumeText;
    std::string m_pdaCode;
    std::string m_host;
    std::string m_plantCode;
    int m_port = 0;
    std::string m_customPath;
    // The custom path the operator had before ticking the standard path, given
    // back when "Custom path" is ticked again.
    std::string m_rememberedPath;
    Page m_page = Page::User;
    bool m_checking = false;
};

} // namespace harvo
