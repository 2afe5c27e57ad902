#include "storage/code_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iconv.h>

#include "storage/utf8_text.h"

namespace harvo {
namespace {

constexpr char kWindows1252[] = "WINDOWS-1252";
constexpr char kLatin1[] = "ISO-8859-1";
constexpr char kUtf8[] = "UTF-8";
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMinChunkSize = 32;
constexpr std::size_t kMaxChunkSize = 64 * 1024;

// One iconv descriptor per thread and direction: opening one costs far more
// than converting a short text, and a descriptor must never be shared between
// threads.
class IconvDescriptor final {
public:
    IconvDescriptor(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvDescriptor() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// The well-formed UTF-8 sequence at the start of a text (Unicode's table of
// well-formed byte sequences: no overlong forms, no surrogates, nothing past
// U+10FFFF). For a malformed one, length is its maximal valid prefix, at
// least one byte, which is what one replacement stands for.
struct Utf8Sequence {
    std::size_t length = 1;
    bool valid = false;
    char32_t codePoint = 0;
};

Utf8Sequence ReadUtf8Sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Only the second byte has a narrowed range; the rest are plain
        // continuation bytes.
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (i >= text.size() || byte(i) < min || byte(i) > max) {
            return {i, false, 0};
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return {length, true, codePoint};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void AppendCharacterReference(std::string& out, char32_t codePoint) {
    std::array<char, 16> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), std::uint32_t{codePoint});
    out += "&#";
    out.append(digits.data(), result.ptr);
    out += ';';
}

// True when every byte is ASCII, which reads the same in every code page
// here. Eight bytes are tested at a time: requests and logs are mostly ASCII
// markup.
bool AllAscii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t at = 0;
    while (at + sizeof(std::uint64_t) <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kHighBits) != 0) {
            return false;
        }
        at += sizeof word;
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Runs iconv over the whole input. Where iconv refuses the input (a character
// the target cannot hold, a malformed or truncated sequence), onRefused appends
// its replacement for the rest's first sequence and returns how many bytes that
// sequence took, so every byte is looked at once and the work stays linear.
// Without the code page module (a broken installation) only ASCII passes
// through and everything else goes to onRefused.
template <typename OnRefused>
std::string Convert(const IconvDescriptor& cd, std::string_view input,
                    std::size_t bytesPerInputByte, OnRefused onRefused) {
    if (AllAscii(input)) {
        return std::string(input);
    }
    std::string out;
    if (!cd.valid()) {
        out.reserve(input.size());
        while (!input.empty()) {
            if (static_cast<unsigned char>(input.front()) < 0x80) {
                out += input.front();
                input.remove_prefix(1);
            } else {
                input.remove_prefix(onRefused(input, out));
            }
        }
        return out;
    }
    std::string replacement;
    std::size_t chunkSize = kMinChunkSize;
    std::size_t used = 0;
    char* in = const_cast<char*>(input.data()); // iconv's interface is not const-correct
    std::size_t inLeft = input.size();
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        const std::size_t wanted = used + inLeft * bytesPerInputByte + 16;
        if (out.size() < wanted) {
            out.resize(wanted);
        }
        // glibc converts the whole input ahead of a failing character and goes
        // over it again on the refusal, so the input is fed in chunks that
        // start small after a refusal and grow while the text converts cleanly:
        // a text with many refusals stays linear, a clean one takes few calls.
        std::size_t chunkLeft = std::min(inLeft, chunkSize);
        const std::size_t chunk = chunkLeft;
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(cd.get(), &in, &chunkLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(outPtr - out.data());
        inLeft -= chunk - chunkLeft;
        if (result != static_cast<std::size_t>(-1)) {
            chunkSize = std::min(chunkSize * 2, kMaxChunkSize);
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (errno == EINVAL && chunkLeft < inLeft) {
            continue; // a sequence cut by the chunk's end, whole in the next chunk
        }
        // The replacement goes through a small buffer: shrinking and growing
        // `out` around it would clear the free space again on every refusal.
        replacement.clear();
        const std::size_t consumed = onRefused(std::string_view(in, inLeft), replacement);
        if (out.size() < used + replacement.size()) {
            out.resize((used + replacement.size()) * 2);
        }
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        in += consumed;
        inLeft -= consumed;
        chunkSize = kMinChunkSize;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

// The bytes 0x80 to 0x9F that Windows-1252 leaves undefined, asked of iconv
// itself so no code page table is written out here.
bool IsUndefinedWindows1252Byte(char32_t codePoint) {
    static const std::array<bool, 32> undefined = [] {
        std::array<bool, 32> result{};
        const IconvDescriptor cd(kUtf8, kWindows1252);
        for (std::size_t i = 0; i < result.size() && cd.valid(); ++i) {
            char byte = static_cast<char>(0x80 + i);
            char buffer[8];
            char* in = &byte;
            std::size_t inLeft = 1;
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            result[i] =
                iconv(cd.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1);
        }
        return result;
    }();
    return codePoint >= 0x80 && codePoint < 0xA0 && undefined[codePoint - 0x80];
}

} // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
    thread_local const IconvDescriptor cd(kWindows1252, kUtf8);
    return Convert(cd, utf8, 1, [](std::string_view rest, std::string& out) {
        const Utf8Sequence sequence = ReadUtf8Sequence(rest);
        if (sequence.valid && IsUndefinedWindows1252Byte(sequence.codePoint)) {
            out += static_cast<char>(sequence.codePoint);
        } else {
            out += '?';
        }
        return sequence.length;
    });
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    thread_local const IconvDescriptor cd(kUtf8, kWindows1252);
    return Convert(cd, bytes, 3, [](std::string_view rest, std::string& out) {
        AppendUtf8(out, static_cast<unsigned char>(rest.front()));
        return std::size_t{1};
    });
}

std::string DeviceTextToUtf8(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        return ValidUtf8(bytes.substr(kUtf8ByteOrderMark.size()));
    }
    return Windows1252ToUtf8(bytes);
}

bool FitsWindows1252(std::string_view utf8) {
    return Windows1252ToUtf8(Utf8ToWindows1252(utf8)) == utf8;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    thread_local const IconvDescriptor cd(kLatin1, kUtf8);
    return Convert(cd, utf8, 1, [](std::string_view rest, std::string& out) {
        const Utf8Sequence sequence = ReadUtf8Sequence(rest);
        AppendCharacterReference(out, sequence.valid ? sequence.codePoint : kReplacementCharacter);
        return sequence.length;
    });
}

} // namespace harvo
