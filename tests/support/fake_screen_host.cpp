/*
 * Records the screen operations in call order, so a test can check a whole flow and its order as
 * one string. An operation is recorded before its preset answer is returned, so a failing save or
 * screen creation leaves an event as well.
 */
#include "support/fake_screen_host.h"

namespace harvo::test {

std::string FakeScreenHost::Joined() const {
    std::string joined;
    for (const std::string& event : m_events) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += event;
    }
    return joined;
}

bool FakeScreenHost::SaveSettings() {
    m_events.emplace_back("save settings");
    return m_saveSucceeds;
}

void FakeScreenHost::StoreStockAreaSelection() {
    m_events.emplace_back("store selection");
}

void FakeScreenHost::StorePickedQuantity() {
    m_events.emplace_back("store picked quantity");
}

bool FakeScreenHost::IsPickListFinished() {
    m_events.emplace_back("finished?");
    return m_pickListFinished;
}

void FakeScreenHost::RefreshPickLine() {
    m_events.emplace_back("refresh");
}

void FakeScreenHost::ShowPickLineInstructions() {
    m_events.emplace_back("instructions");
}

void FakeScreenHost::CancelPicking() {
    m_events.emplace_back("cancel picking");
}

bool FakeScreenHost::CreateScreen(ScreenNumber screen) {
    m_events.push_back("create " + std::to_string(ToIndex(screen)));
    return m_createSucceeds;
}

void FakeScreenHost::ApplySoftKeySet(int set) {
    m_events.push_back("keys " + std::to_string(set));
    // Makes CurrentSoftKeySet() report the set applied last, as later decisions in a flow may
    // depend on it. Reading the set leaves no event.
    m_currentSet = set;
}

void FakeScreenHost::ShowCreatedScreen() {
    m_events.emplace_back("show");
}

void FakeScreenHost::DestroyOldScreen() {
    m_events.emplace_back("destroy old");
}

} // namespace harvo::test
