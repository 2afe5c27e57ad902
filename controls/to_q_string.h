#pragma once

#include <string_view>

#include <QString>

namespace harvo {

// The core keeps its texts as UTF-8 in standard strings; the GUI turns them
// into Qt strings here.
inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace harvo
