/*
 * Answers service messages and item look-ups from two separate queues, both filled by the test
 * beforehand. Calls are logged before their queue is checked, so the text of a failure for an
 * unexpected message includes that message. An accepted look-up also changes the document, as the
 * screens under test read the result there.
 */
#include "support/scripted_service_runner.h"

#include <memory>

#include <gtest/gtest.h>

#include "shell/document/harvo_doc.h"
#include "storage/conversions.h"

namespace harvo::test {

ScriptedServiceRunner::~ScriptedServiceRunner() {
    // One failure covers both queues, with the log to show how far the flow came.
    if (!m_results.empty() || !m_items.empty()) {
        ADD_FAILURE() << m_results.size() << " message answer(s) and " << m_items.size()
                      << " item answer(s) never used; log: " << Joined();
    }
}

void ScriptedServiceRunner::AcceptItem(long long uid) {
    m_items.push_back(ItemAnswer{UniqueItemVerdict::Accepted, uid});
}

void ScriptedServiceRunner::RefuseItem() {
    // The uid is unused here, as CallForItem returns before reading it.
    m_items.push_back(ItemAnswer{UniqueItemVerdict::Refused, 0});
}

void ScriptedServiceRunner::FailItemLookup() {
    m_items.push_back(ItemAnswer{UniqueItemVerdict::Failed, 0});
}

std::string ScriptedServiceRunner::Joined() const {
    std::string joined;
    for (const std::string& entry : m_log) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += entry;
    }
    return joined;
}

// A message of kind 5 is logged as "5", or as "5 test" in test mode.
bool ScriptedServiceRunner::RunServiceMessage(MessageKind kind, CallMode mode, const std::string&) {
    m_log.push_back(std::to_string(static_cast<int>(kind)) +
                    (mode == CallMode::Test ? " test" : ""));
    if (m_results.empty()) {
        ADD_FAILURE() << "unexpected service message of kind " << static_cast<int>(kind)
                      << "; log: " << Joined();
        return false;
    }
    // Runs only for expected messages, and before the answer is taken from the queue.
    if (m_onRun) {
        m_onRun(kind);
    }
    const bool result = m_results.front();
    m_results.pop_front();
    return result;
}

UniqueItemVerdict ScriptedServiceRunner::CallForItem(const std::string&,
                                                     std::string_view scannedCode) {
    m_log.push_back("item " + std::string(scannedCode));
    if (m_items.empty()) {
        ADD_FAILURE() << "unexpected unique item look-up of " << scannedCode;
        return UniqueItemVerdict::Failed;
    }
    const ItemAnswer answer = m_items.front();
    m_items.pop_front();
    if (answer.verdict != UniqueItemVerdict::Accepted) {
        return answer.verdict;
    }
    // The list is created with the first accepted item; later ones are appended to it.
    if (!m_doc.acceptedUniqueItems) {
        m_doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
    }
    m_doc.acceptedUniqueItems->UniqueItemLines.push_back(
        UniqueItemLine{answer.uid, TextToInt64(scannedCode)});
    return UniqueItemVerdict::Accepted;
}

} // namespace harvo::test
