#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/document/message_runner.h"

namespace harvo::test {

// A message runner that sends nothing: it records every request as
// "<kind> <web path>" ("1 test <web path>" in test mode) and answers from the
// results the test queued. A message the test did not expect fails the test
// and answers false; results left over fail it when the runner is destroyed.
class FakeMessageRunner final : public IMessageRunner {
public:
    FakeMessageRunner() = default;
    explicit FakeMessageRunner(std::vector<bool> results);
    FakeMessageRunner(const FakeMessageRunner&) = delete;
    FakeMessageRunner& operator=(const FakeMessageRunner&) = delete;
    ~FakeMessageRunner() override;

    void Answer(bool result) { m_results.push_back(result); }
    // Runs before each answer, e.g. to fill the records a reader would fill.
    void setOnRun(std::function<void(MessageKind kind)> onRun) { m_onRun = std::move(onRun); }

    const std::vector<std::string>& runs() const { return m_runs; }
    std::string Joined() const;

    bool RunServiceMessage(MessageKind kind, CallMode mode, const std::string& webPath) override;

private:
    std::deque<bool> m_results;
    std::vector<std::string> m_runs;
    std::function<void(MessageKind kind)> m_onRun;
};

} // namespace harvo::test
