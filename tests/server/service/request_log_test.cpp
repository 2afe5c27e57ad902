// The request log never holds a request up: lines queue for a writer of
// their own, and while it is stuck on its stream the lines beyond the queue
// are counted, and the count written, instead of waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "server/service/request_log.h"

namespace harvo::server::testing {
namespace {

// A stream buffer that takes nothing until it is opened, as a pipe whose
// reader stalls.
class StalledBuffer final : public std::streambuf {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    std::string text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        m_text.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    std::string m_text;
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(RequestLog, LinesBeyondTheQueueOfAStalledStreamAreCountedNotWaitedFor) {
    StalledBuffer buffer;
    std::ostream out(&buffer);
    constexpr std::size_t kQueue = 4;
    constexpr std::size_t kLines = 50;
    RequestLog log(out, kQueue);
    // None of these waits for the stream; a wait would never end.
    for (std::size_t i = 0; i < kLines; ++i) {
        log.Write("127.0.0.1", "DEMO/HH01", "HARVOSETTINGS", "OK", std::chrono::milliseconds(1));
    }
    buffer.Open();
    log.Flush();
    const std::string text = buffer.text();
    const std::size_t written = Count(text, "function=HARVOSETTINGS code=OK");
    // The count goes out with the writer's next batch, and again with each
    // one after it while lines are dropped.
    const std::string counted = "function=log code=dropped lines=";
    std::size_t dropped = 0;
    for (std::size_t at = text.find(counted); at != std::string::npos;
         at = text.find(counted, at + 1)) {
        dropped += std::stoul(text.substr(at + counted.size()));
    }
    EXPECT_GT(dropped, 0u) << text;
    EXPECT_EQ(written + dropped, kLines) << text;
    // The writer held one batch at most while stuck, the queue the rest.
    EXPECT_LE(written, 2 * kQueue) << text;
    // Once the stream takes lines again, none is dropped.
    log.Write("127.0.0.1", "DEMO/HH01", "HARVOSETTINGS", "OK", {});
    log.Flush();
    EXPECT_EQ(Count(buffer.text(), "function=HARVOSETTINGS code=OK"), written + 1);
}

} // namespace
} // namespace harvo::server::testing
