#pragma once

#include <string>

namespace harvo {

// One entry of a translation file: a label key and the text it shows in one
// language. The key is exactly what stands left of the line's first "=", the
// text everything right of it up to the line feed; neither is trimmed.
struct CLanguage {
    std::string key;
    std::string text;
};

} // namespace harvo
