#include "storage/text_file_replacement.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

#include "storage/code_page.h"
#include "storage/device_folder.h"

namespace harvo {
namespace {

// Bytes gathered before they are written.
constexpr std::size_t kBufferSize = 256 * 1024;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Eight bytes at a time: a log is mostly ASCII markup.
bool IsAscii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kHighBits) != 0) {
            return false;
        }
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

TextFileReplacement::TextFileReplacement(std::string_view devicePath, Durability durability)
    : m_durability(durability) {
    const auto path = HostPath(devicePath);
    if (!path) {
        m_error = std::make_error_code(std::errc::permission_denied);
        m_written = false;
        return;
    }
    m_target = *path;
    m_fd = CreateReplacementFile(m_target, m_temporary, m_error);
    m_written = m_fd.valid();
    m_buffer.reserve(kBufferSize);
}

TextFileReplacement::~TextFileReplacement() {
    if (m_fd.valid() && !m_committed) {
        m_fd.close();
        ::unlink(m_temporary.c_str());
    }
}

void TextFileReplacement::Append(std::string_view utf8Text) {
    if (!m_written || m_ended) {
        return;
    }
    const std::size_t nul = utf8Text.find('\0');
    if (nul != std::string_view::npos) {
        utf8Text = utf8Text.substr(0, nul);
        m_ended = true;
    }
    // A character split between parts is converted whole: a part is cut
    // before its last lead byte, whose sequence waits for the continuation
    // bytes that begin the next part. Cut before any byte that continues no
    // sequence, the text converts as it does in one piece.
    if (!m_pending.empty()) {
        std::size_t run = 0;
        while (run < utf8Text.size() && IsContinuationByte(utf8Text[run])) {
            ++run;
        }
        m_pending.append(utf8Text.substr(0, run));
        utf8Text.remove_prefix(run);
        if (utf8Text.empty() && !m_ended) {
            return;
        }
        ConvertPending();
    }
    std::size_t cut = utf8Text.size();
    if (!m_ended) {
        std::size_t lead = cut;
        while (lead > 0 && IsContinuationByte(utf8Text[lead - 1])) {
            --lead;
        }
        if (lead > 0 && static_cast<unsigned char>(utf8Text[lead - 1]) >= 0xC0) {
            cut = lead - 1;
        }
    }
    Convert(utf8Text.substr(0, cut));
    m_pending.assign(utf8Text.substr(cut));
}

void TextFileReplacement::ConvertPending() {
    const std::string pending = std::move(m_pending);
    m_pending.clear();
    Convert(pending);
}

void TextFileReplacement::Convert(std::string_view utf8Text) {
    // ASCII reads the same in Windows-1252.
    if (IsAscii(utf8Text)) {
        m_buffer.append(utf8Text);
    } else {
        m_buffer.append(Utf8ToWindows1252(utf8Text));
    }
    if (m_buffer.size() >= kBufferSize) {
        Flush();
    }
}

void TextFileReplacement::Flush() {
    if (m_written && !m_fd.writeAll(m_buffer)) {
        m_error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        m_written = false;
    }
    m_buffer.clear();
}

std::error_code TextFileReplacement::Commit() {
    if (!m_fd.valid() || m_committed) {
        return m_error;
    }
    if (!m_pending.empty()) {
        ConvertPending();
    }
    Flush();
    m_committed = true;
    CommitReplacementFile(std::move(m_fd), m_temporary, m_target, m_written, m_error, m_durability);
    return m_error;
}

} // namespace harvo
