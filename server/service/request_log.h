#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace harvo::server {

// One line per request on standard error: time, client address, device,
// function, result code and milliseconds. Lines of concurrent requests never
// interleave. A value that is not a plain word is written in double quotes
// with escapes, so a request cannot forge a field or a line.
//
// A request never waits for the log: its line goes to a bounded queue that a
// thread of the log's own writes out. When the queue is full (the reader of
// standard error stalls, journald say), the line is dropped and counted, and
// the count is written as a line of its own once the writer gets on again.
class RequestLog final {
public:
    static constexpr std::size_t kDefaultQueue = 16384;
    // The writer writes what queued this often, or at once when this many
    // lines wait.
    static constexpr std::chrono::milliseconds kWriteEvery{20};
    static constexpr std::size_t kWakeAt = 256;

    explicit RequestLog(std::ostream& out, std::size_t queue = kDefaultQueue);
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    // Writes what is queued, then ends the writer.
    ~RequestLog();

    void Write(std::string_view client, std::string_view device, std::string_view function,
               std::string_view code, std::chrono::steady_clock::duration elapsed);
    // Waits until every line queued so far is written.
    void Flush();

private:
    void Enqueue(std::string line);
    void WriteOut();

    std::ostream& m_out;
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_written;
    std::vector<std::string> m_lines;
    std::size_t m_dropped = 0;
    // Lines taken by the writer and not yet written.
    bool m_writing = false;
    bool m_stopping = false;
    bool m_flushing = false;
    std::thread m_writer;
};

} // namespace harvo::server
