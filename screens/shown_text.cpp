#include "screens/shown_text.h"

namespace harvo {

QString ShownText(std::string_view utf8) {
    std::size_t characters = 0;
    std::size_t end = 0;
    // Counting lead bytes only keeps a character's bytes together.
    while (end < utf8.size()) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 &&
            ++characters > kMaxShownCharacters) {
            break;
        }
        ++end;
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(end));
}

} // namespace harvo
