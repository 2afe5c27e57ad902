#include "transport/answer_charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <iconv.h>

#include "storage/utf8_text.h"

namespace harvo {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// A declaration is short; looking further would only read the body.
constexpr std::size_t kDeclarationScan = 256;
constexpr std::size_t kMaxCharsetName = 40;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// A charset name as IANA registers them; anything else is not handed to
// iconv, whose names also select conversion options.
bool IsCharsetName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxCharsetName &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
           });
}

// The encoding pseudo-attribute of a leading XML declaration.
std::string DeclaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml") || text.size() < 6 || !IsSpace(text[5])) {
        return {};
    }
    const std::string_view head = text.substr(0, std::min(text.size(), kDeclarationScan));
    const std::size_t end = head.find("?>");
    if (end == std::string_view::npos) {
        return {};
    }
    const std::string_view declaration = head.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return {};
    }
    at += 8;
    while (at < declaration.size() && IsSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || declaration[at] != '=') {
        return {};
    }
    ++at;
    while (at < declaration.size() && IsSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return {};
    }
    const char quote = declaration[at];
    const std::size_t close = declaration.find(quote, at + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return std::string(declaration.substr(at + 1, close - at - 1));
}

// The charset parameter of a Content-Type value, quotes removed.
std::string ContentTypeCharset(std::string_view contentType) {
    const std::string lower = Upper(contentType);
    std::size_t at = lower.find("CHARSET");
    while (at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsSpace(lower[i])) {
            ++i;
        }
        if (i < lower.size() && lower[i] == '=') {
            ++i;
            while (i < lower.size() && IsSpace(lower[i])) {
                ++i;
            }
            std::string_view value = contentType.substr(i);
            if (value.starts_with('"')) {
                value.remove_prefix(1);
                return std::string(value.substr(0, value.find('"')));
            }
            const std::size_t end = value.find_first_of("; \t");
            return std::string(value.substr(0, end));
        }
        at = lower.find("CHARSET", at + 7);
    }
    return {};
}

bool IsUtf8Name(std::string_view upper) {
    return upper.empty() || upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" ||
           upper == "ASCII";
}

std::optional<std::string> Convert(std::string_view bytes, const std::string& charset) {
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data()); // iconv's interface is not const-correct
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(outPtr - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A byte the charset does not define, or a sequence cut off at the end.
        if (out.size() - used < kReplacement.size()) {
            out.resize(out.size() * 2);
        }
        out.replace(used, kReplacement.size(), kReplacement);
        used += kReplacement.size();
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}

} // namespace

std::string AnswerCharset(std::string_view bytes, std::string_view contentType) {
    if (bytes.starts_with(kUtf8Bom)) {
        return "UTF-8";
    }
    if (bytes.starts_with(kUtf16BeBom)) {
        return "UTF-16BE";
    }
    if (bytes.starts_with(kUtf16LeBom)) {
        return "UTF-16LE";
    }
    std::string declared = DeclaredEncoding(bytes);
    if (declared.empty()) {
        declared = ContentTypeCharset(contentType);
    }
    return Upper(declared);
}

std::optional<std::string> AnswerToUtf8(std::string bytes, std::string_view contentType) {
    const std::string charset = AnswerCharset(bytes, contentType);
    if (IsUtf8Name(charset)) {
        if (bytes.starts_with(kUtf8Bom)) {
            bytes.erase(0, kUtf8Bom.size());
        }
        MakeValidUtf8(bytes);
        return bytes;
    }
    if (!IsCharsetName(charset)) {
        return std::nullopt;
    }
    std::string_view body = bytes;
    if (charset.starts_with("UTF-16") && body.size() >= 2 &&
        (body.starts_with(kUtf16BeBom) || body.starts_with(kUtf16LeBom))) {
        body.remove_prefix(2);
    }
    return Convert(body, charset);
}

} // namespace harvo
