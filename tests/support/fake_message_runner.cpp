/*
 * Answers service messages from a queue, one result per request in the order they were queued. A
 * request is recorded first, so an unexpected one shows up in the runs too; then the optional
 * callback runs and the front result is removed and returned.
 */
#include "support/fake_message_runner.h"

#include <gtest/gtest.h>

namespace harvo::test {

FakeMessageRunner::FakeMessageRunner(std::vector<bool> results)
    : m_results(results.begin(), results.end()) {}

FakeMessageRunner::~FakeMessageRunner() {
    if (!m_results.empty()) {
        ADD_FAILURE() << m_results.size() << " queued message result(s) never used";
    }
}

std::string FakeMessageRunner::Joined() const {
    std::string joined;
    for (const std::string& run : m_runs) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += run;
    }
    return joined;
}

bool FakeMessageRunner::RunServiceMessage(MessageKind kind, CallMode mode,
                                          const std::string& webPath) {
    m_runs.push_back(std::to_string(static_cast<int>(kind)) +
                     (mode == CallMode::Test ? " test " : " ") + webPath);
    if (m_results.empty()) {
        ADD_FAILURE() << "unexpected service message of kind " << static_cast<int>(kind);
        return false;
    }
    // Reached only while a result is queued, so the callback does not run for an unexpected
    // message.
    if (m_onRun) {
        m_onRun(kind);
    }
    const bool result = m_results.front();
    m_results.pop_front();
    return result;
}

} // namespace harvo::test
