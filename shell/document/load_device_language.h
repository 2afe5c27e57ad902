#pragma once

#include <optional>

#include "storage/translation_table.h"

namespace harvo {

class CHarvoDoc;

// Loads the translation table of the document's language once per run, with
// English behind it for every text the chosen file lacks (LoadLanguage). When
// something was lacking it leaves one line in the activity log naming the
// file, and gives the gap so the start screen can say it too; nothing when the
// file was whole or the table was loaded already.
std::optional<LanguageGap> LoadDeviceLanguage(CHarvoDoc& doc);

} // namespace harvo
