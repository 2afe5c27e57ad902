#include "transport/answer_charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <iconv.h>
#include <vector>

#include "storage/utf8_text.h"

namespace harvo {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// A declaration is short; looking further would only read the body.
constexpr std::size_t kDeclarationScan = 256;
constexpr std::size_t kMaxCharsetName = 40;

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
    return upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" || upper == "ASCII";
}

// The bytes read in `charset`; none when the charset is unknown or a byte
// sequence is not valid in it. Nothing is replaced: a text that does not read
// in its charset was not written in it.
std::optional<std::string> Decode(std::string_view bytes, const std::string& charset) {
    if (IsUtf8Name(charset)) {
        if (!IsValidUtf8(bytes)) {
            return std::nullopt;
        }
        return std::string(bytes);
    }
    if (!IsCharsetName(charset)) {
        return std::nullopt;
    }
    if (charset.starts_with("UTF-16") && bytes.size() >= 2 &&
        (bytes.starts_with(kUtf16BeBom) || bytes.starts_with(kUtf16LeBom))) {
        bytes.remove_prefix(2);
    }
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data()); // iconv's interface is not const-correct
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    bool valid = true;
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
        valid = false;
        break;
    }
    iconv_close(cd);
    // iconv passes U+0000 and the other code points XML excludes; those are
    // refused later with the document, like the same code points in UTF-8.
    if (!valid) {
        return std::nullopt;
    }
    out.resize(used);
    return out;
}

} // namespace

std::vector<std::string> AnswerCharsets(std::string_view bytes, std::string_view contentType) {
    if (bytes.starts_with(kUtf8Bom)) {
        return {"UTF-8"};
    }
    if (bytes.starts_with(kUtf16BeBom)) {
        return {"UTF-16BE"};
    }
    if (bytes.starts_with(kUtf16LeBom)) {
        return {"UTF-16LE"};
    }
    std::vector<std::string> charsets;
    const std::string named = Upper(ContentTypeCharset(contentType));
    if (!named.empty()) {
        charsets.push_back(named);
    }
    const std::string declared = Upper(DeclaredEncoding(bytes));
    if (!declared.empty() && declared != named) {
        charsets.push_back(declared);
    }
    if (charsets.empty()) {
        charsets.emplace_back("UTF-8");
    }
    return charsets;
}

std::optional<std::string> AnswerToUtf8(std::string bytes, std::string_view contentType,
                                        std::string* refusal) {
    const std::vector<std::string> charsets = AnswerCharsets(bytes, contentType);
    std::string_view body = bytes;
    if (body.starts_with(kUtf8Bom)) {
        body.remove_prefix(kUtf8Bom.size());
    }
    for (const std::string& charset : charsets) {
        // Valid UTF-8 is kept in place: a large answer is not held twice.
        if (IsUtf8Name(charset) && IsValidUtf8(body)) {
            bytes.erase(0, static_cast<std::size_t>(body.data() - bytes.data()));
            return bytes;
        }
        if (std::optional<std::string> text = Decode(body, charset)) {
            return text;
        }
    }
    if (refusal != nullptr) {
        *refusal = "the answer's bytes are not valid in ";
        for (std::size_t i = 0; i < charsets.size(); ++i) {
            *refusal += (i == 0 ? "" : " nor in ") + charsets[i].substr(0, kMaxCharsetName);
        }
    }
    return std::nullopt;
}

} // namespace harvo
