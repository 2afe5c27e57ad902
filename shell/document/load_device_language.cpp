/*
 * Loads the document's language table through LoadLanguage and, when that reports a gap, writes
 * one log line about it before handing the gap to the caller.
 */
#include "shell/document/load_device_language.h"

#include <string>

#include "shell/document/harvo_doc.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"

namespace harvo {

std::optional<LanguageGap> LoadDeviceLanguage(CHarvoDoc& doc) {
    std::optional<LanguageGap> gap = LoadLanguage(doc.language, doc.languageName);
    if (!gap) {
        return gap;
    }
    // The log is for a technician: the file and what it lacked, in English.
    std::string line = "HarvoFormView.Error loading translation file ";
    line += NarrowText(gap->fileName);
    if (gap->fileUnusable) {
        line += ": missing or empty";
    } else {
        line += ": ";
        line += std::to_string(gap->missingKeys);
        line += " texts missing";
    }
    // When the language is the fallback itself, nothing stands behind it, so the line claims no
    // substitute.
    line += doc.languageName == kFallbackLanguage ? "" : ", English shown instead";
    WriteActivityLog(doc.storageLocation, line);
    return gap;
}

} // namespace harvo
