#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harvo {

class TranslationTable;

// The operator's text for a failed exchange's error number: the translation of
// the number's label key or the number's fixed English text, and for numbers
// from 12000 up the number in front ("12029: ..."). A number the table does
// not know shows the "not defined" text. `lastResponseInfo` is the server's
// last response text, which extended errors (12003) show when there is one.
// Empty for 0, which means that no reason is known.
std::string NetworkErrorMessage(std::uint32_t number, const TranslationTable& table,
                                std::string_view lastResponseInfo = {});

} // namespace harvo
