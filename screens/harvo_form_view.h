#pragma once

#include <string>

#include "screens/form_view.h"

namespace harvo {

struct LanguageGap;

// The start screen (screen 0): the program version, the plant the device works
// for, and the two ways on, Settings and Start. Every activation also loads the
// device settings and the translation table, so a language saved on the
// settings screen shows as soon as the operator comes back here.
class CHarvoFormView final : public CFormView {
    Q_OBJECT

public:
    static constexpr int kBanner = 1086;
    static constexpr int kVersionCaption = 1017;
    static constexpr int kVersion = 1003;
    static constexpr int kLicensedToCaption = 1018;
    static constexpr int kPlantName = 1005;
    static constexpr int kPlantAddress = 1004;
    static constexpr int kPlantCity = 1006;
    static constexpr int kLicensedByCaption = 1009;
    static constexpr int kSettingsButton = 1002;
    static constexpr int kStartButton = 1001;

    explicit CHarvoFormView(IScreenFrame& frame, QWidget* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnActivateView() override;

private:
    static const DialogTemplate& Template();
    void OpenSettings();
    void ShowPlantDetails();
    // Says in the status strip which translation file lacked texts.
    void ShowLanguageNote(const LanguageGap& gap);

    std::string m_version;
    std::string m_plantName;
    std::string m_plantAddress;
    std::string m_plantCity;
};

} // namespace harvo
