#pragma once

#include <string>
#include <vector>

#include "shell/switch/screen_host.h"

namespace harvo::test {

// A main frame without windows for the screen switch: it records each
// operation as a short event ("store picked quantity", "create 7", "keys 7",
// "show", "destroy old") and answers the two questions as the test set them.
class FakeScreenHost final : public IScreenHost {
public:
    explicit FakeScreenHost(int currentSet = -1) : m_currentSet(currentSet) {}

    void setCurrentSoftKeySet(int set) { m_currentSet = set; }
    void setCreateSucceeds(bool succeeds) { m_createSucceeds = succeeds; }
    void setPickListFinished(bool finished) { m_pickListFinished = finished; }
    void setSaveSucceeds(bool succeeds) { m_saveSucceeds = succeeds; }

    const std::vector<std::string>& events() const { return m_events; }
    // The events joined by "; ", for comparing a whole flow in one line.
    std::string Joined() const;

    int CurrentSoftKeySet() const override { return m_currentSet; }
    bool SaveSettings() override;
    void StoreStockAreaSelection() override;
    void StorePickedQuantity() override;
    bool IsPickListFinished() override;
    void RefreshPickLine() override;
    void ShowPickLineInstructions() override;
    void CancelPicking() override;
    bool CreateScreen(ScreenNumber screen) override;
    void ApplySoftKeySet(int set) override;
    void ShowCreatedScreen() override;
    void DestroyOldScreen() override;

private:
    int m_currentSet = -1;
    bool m_createSucceeds = true;
    bool m_pickListFinished = false;
    bool m_saveSucceeds = true;
    std::vector<std::string> m_events;
};

} // namespace harvo::test
