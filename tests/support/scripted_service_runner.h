#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/document/message_runner.h"
#include "shell/document/unique_item_lookup.h"

namespace harvo {
class CHarvoDoc;
}

namespace harvo::test {

// A message runner that sends nothing and also answers the unique item
// look-up, so the count and move screens run without a server. Messages are
// logged as their kind ("5"), look-ups as "item <code>", in one log so a test
// sees their order. Each answer comes from what the test queued: a message or
// look-up nobody expected fails the test (a message answers false, a look-up
// an error text), and answers left over fail it when the runner goes.
class ScriptedServiceRunner final : public IMessageRunner, public IUniqueItemLookup {
public:
    explicit ScriptedServiceRunner(CHarvoDoc& doc) : m_doc(doc) {}
    ScriptedServiceRunner(const ScriptedServiceRunner&) = delete;
    ScriptedServiceRunner& operator=(const ScriptedServiceRunner&) = delete;
    ~ScriptedServiceRunner() override;

    void Answer(bool result) { m_results.push_back(result); }
    // The server accepts the next scanned code: the item is appended to the
    // document's accepted items with the code as its UCD and `uid` as UID.
    void AcceptItem(long long uid);
    // The server refuses the next scanned code.
    void RefuseItem();
    // The next look-up gets no answer of the server (a network failure).
    void FailItemLookup();
    // Runs before each message's answer, e.g. to fill the records its reader
    // would fill.
    void setOnRun(std::function<void(MessageKind kind)> onRun) { m_onRun = std::move(onRun); }

    const std::vector<std::string>& log() const { return m_log; }
    std::string Joined() const;

    bool RunServiceMessage(MessageKind kind, CallMode mode, const std::string& webPath) override;
    UniqueItemVerdict CallForItem(const std::string& webPath,
                                  std::string_view scannedCode) override;

private:
    struct ItemAnswer {
        UniqueItemVerdict verdict = UniqueItemVerdict::Failed;
        long long uid = 0;
    };

    CHarvoDoc& m_doc;
    std::deque<bool> m_results;
    std::deque<ItemAnswer> m_items;
    std::vector<std::string> m_log;
    std::function<void(MessageKind kind)> m_onRun;
};

} // namespace harvo::test
