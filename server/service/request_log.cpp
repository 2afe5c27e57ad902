#include "server/service/request_log.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

namespace harvo::server {

namespace {

bool IsPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '/';
}

// A value as one word of the line: as it is when it holds only letters, digits
// and . - _ : /, else in double quotes with quote and backslash escaped and
// control characters and bytes beyond ASCII as \xHH, so no value can end its
// field or the line, or pass for another field. Long values are cut, marked by
// "..." after the closing quote.
std::string Word(std::string_view text) {
    if (text.empty()) {
        return "-";
    }
    const std::size_t limit = 200;
    const bool cut = text.size() > limit;
    text = text.substr(0, limit);
    const bool plain = !cut && std::all_of(text.begin(), text.end(), IsPlain);
    if (plain && text != "-") {
        return std::string(text);
    }
    std::string word = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            word += '\\';
            word += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            word += "\\x";
            word += kHex[byte >> 4];
            word += kHex[byte & 0xf];
        } else {
            word += c;
        }
    }
    word += '"';
    if (cut) {
        word += "...";
    }
    return word;
}

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

} // namespace

RequestLog::RequestLog(std::ostream& out, std::size_t queue)
    : m_out(out), m_capacity(std::max<std::size_t>(queue, 1)) {
    m_writer = std::thread([this] { WriteOut(); });
}

RequestLog::~RequestLog() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_one();
    m_writer.join();
}

void RequestLog::Enqueue(std::string line) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_lines.size() >= m_capacity) {
            ++m_dropped;
            return;
        }
        // The writer, once woken by a first line, gathers lines for up to
        // kWriteEvery before it writes: under load a request costs no
        // wake-up of another thread.
        wake = m_lines.empty();
        m_lines.push_back(std::move(line));
        wake = wake || m_lines.size() == std::min(kWakeAt, m_capacity);
    }
    if (wake) {
        m_queued.notify_one();
    }
}

void RequestLog::Flush() {
    std::unique_lock lock(m_mutex);
    m_flushing = true;
    m_queued.notify_one();
    m_written.wait(lock, [this] { return m_lines.empty() && m_dropped == 0 && !m_writing; });
    m_flushing = false;
}

void RequestLog::WriteOut() {
    std::vector<std::string> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_lines.empty() || m_dropped > 0; });
        if (!m_stopping && !m_flushing) {
            m_queued.wait_for(lock, kWriteEvery, [this] {
                return m_stopping || m_flushing || m_lines.size() >= std::min(kWakeAt, m_capacity);
            });
        }
        if (m_lines.empty() && m_dropped == 0) {
            // Stopping, and everything is written.
            return;
        }
        batch.swap(m_lines);
        const std::size_t dropped = std::exchange(m_dropped, 0);
        m_writing = true;
        lock.unlock();
        std::string text;
        for (const std::string& line : batch) {
            text += line;
        }
        if (dropped > 0) {
            // Standard error did not keep up.
            text +=
                Stamp() + " - function=log code=dropped lines=" + std::to_string(dropped) + "\n";
        }
        m_out << text << std::flush;
        batch.clear();
        lock.lock();
        m_writing = false;
        m_written.notify_all();
        if (m_flushing) {
            // More may have come meanwhile: no wait before the next batch.
            m_queued.notify_one();
        }
    }
}

void RequestLog::Write(std::string_view client, std::string_view device, std::string_view function,
                       std::string_view code, std::chrono::steady_clock::duration elapsed) {
    const std::string stamp = Stamp();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::string line = stamp;
    line += ' ';
    line += Word(client);
    line += " device=";
    line += Word(device);
    line += " function=";
    line += Word(function);
    line += " code=";
    line += Word(code);
    line += " ms=";
    line += std::to_string(ms);
    line += '\n';
    Enqueue(std::move(line));
}

} // namespace harvo::server
