#include "transport/xml_text.h"

#include <cstdint>

namespace harvo {
namespace {

constexpr std::string_view kEscapedAmpersand = "&amp;";

// Appends a character reference's code as the parser writes it: UTF-8 for
// every value, surrogates and values past U+10FFFF included, the lead byte of
// the longest form cut to eight bits.
void AppendCode(std::string& out, std::uint32_t code) {
    const auto byte = [&out](std::uint32_t value) {
        out += static_cast<char>(static_cast<std::uint8_t>(value));
    };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
    if (IsDecimal(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes the reference that starts with the "&" at `at` into `out`, or
// copies what it began with when it is none, and gives where the scan goes on:
// after the reference, or at the first character that did not fit, which may
// itself begin a reference.
std::size_t DecodeReference(std::string_view text, std::size_t at, std::string& out) {
    const auto at_ = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto refuse = [&](std::size_t stop) {
        out.append(text.substr(at, stop - at));
        return stop;
    };
    const auto entity = [&](std::string_view rest, char decoded) {
        // `rest` follows the "&"; the scan stops at the first character that
        // differs from it.
        std::size_t i = at + 1;
        for (const char expected : rest) {
            if (at_(i) != expected) {
                return refuse(i);
            }
            ++i;
        }
        out += decoded;
        return i;
    };
    std::size_t i = at + 1;
    switch (at_(i)) {
    case '#': {
        std::uint32_t code = 0; // wraps as the parser's does
        if (at_(i + 1) == 'x') {
            i += 2;
            if (at_(i) == ';') {
                return refuse(i);
            }
            for (;; ++i) {
                const int digit = HexValue(at_(i));
                if (digit >= 0) {
                    code = 16 * code + static_cast<std::uint32_t>(digit);
                } else if (at_(i) == ';') {
                    break;
                } else {
                    return refuse(i);
                }
            }
        } else {
            ++i;
            if (at_(i) == ';') {
                return refuse(i);
            }
            for (;; ++i) {
                if (IsDecimal(at_(i))) {
                    code = 10 * code + static_cast<std::uint32_t>(at_(i) - '0');
                } else if (at_(i) == ';') {
                    break;
                } else {
                    return refuse(i);
                }
            }
        }
        AppendCode(out, code);
        return i + 1;
    }
    case 'a':
        if (at_(i + 1) == 'm') {
            return entity("amp;", '&');
        }
        if (at_(i + 1) == 'p') {
            return entity("apos;", '\'');
        }
        return refuse(i + 1);
    case 'g':
        return entity("gt;", '>');
    case 'l':
        return entity("lt;", '<');
    case 'q':
        return entity("quot;", '"');
    default:
        return refuse(i);
    }
}

} // namespace

std::string_view DecodeXmlReferences(std::string_view raw, std::string& scratch) {
    std::size_t at = raw.find('&');
    if (at == std::string_view::npos) {
        return raw;
    }
    scratch.clear();
    scratch.reserve(raw.size());
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        scratch.append(raw.substr(from, at - from));
        from = DecodeReference(raw, at, scratch);
        at = raw.find('&', from);
    }
    scratch.append(raw.substr(from));
    // A reference to character 0 ends the text.
    const std::size_t nul = scratch.find('\0');
    if (nul != std::string::npos) {
        scratch.resize(nul);
    }
    return scratch;
}

std::string_view UndoEscapedAmpersands(std::string_view raw, std::string& scratch) {
    std::size_t at = raw.find(kEscapedAmpersand);
    if (at == std::string_view::npos) {
        return raw;
    }
    scratch.clear();
    scratch.reserve(raw.size());
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        scratch.append(raw.substr(from, at + 1 - from));
        from = at + kEscapedAmpersand.size();
        at = raw.find(kEscapedAmpersand, from);
    }
    scratch.append(raw.substr(from));
    return scratch;
}

std::string_view DecodeXmlText(const char* raw, XmlTextForm form, XmlTextKind kind,
                               std::string& scratch) {
    const char* end = raw;
    while (*end != '\0' && *end != '&') {
        ++end;
    }
    if (*end == '\0') {
        return std::string_view(raw, static_cast<std::size_t>(end - raw));
    }
    return DecodeXmlText(std::string_view(raw), form, kind, scratch);
}

std::string_view DecodeXmlText(std::string_view raw, XmlTextForm form, XmlTextKind kind,
                               std::string& scratch) {
    if (raw.find('&') == std::string_view::npos) {
        return raw;
    }
    std::string undone;
    const std::string_view text =
        form == XmlTextForm::ServiceAnswer ? UndoEscapedAmpersands(raw, undone) : raw;
    const std::string_view decoded =
        kind == XmlTextKind::Cdata ? text : DecodeXmlReferences(text, scratch);
    if (!undone.empty() && decoded.data() == undone.data()) {
        scratch = std::move(undone);
        return scratch;
    }
    return decoded;
}

} // namespace harvo
