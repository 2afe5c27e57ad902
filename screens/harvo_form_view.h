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
    static constexpr int kSettingsButton = 1002;
    static constexpr int kStartButton = 1001;
    static constexpr int kStatusStrip = 1056;

    explicit CHarvoFormView(IScreenFrame& frame, QWidget* parent = nullptr);

    bool OnCommand(unsigned command) override;
    bool HandlesCommand(unsigned command) const override;
    void OnKeyboardChanged() override;

protected:
    void DoDataExchange(CDataExchange& exchange) override;
    void OnInitialUpdate() override;
    void OnActivateView() override;

private:
    void ShowPlantDetails();
    // Says in the status strip which translation file lacked texts.
    void ShowLanguageNote(const LanguageGap& gap);

    std::string m_title;
    std::string m_versionCaption;
    std::string m_version;
    std::string m_licensedTo;
    std::string m_plantName;
    std::string m_plantAddress;
    std::string m_plantCity;
    std::string m_licensedBy;
};

} // namespace harvo
