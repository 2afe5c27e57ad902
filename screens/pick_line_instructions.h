#pragma once

#include <string>

#include "storage/translation_table.h"

namespace harvo {

struct PickLine;

// What the instruction dialog of a pick line shows: its emblems, its
// modifications and its instructions, lines parted by single line feeds.
std::string PickLineInstructionsText(const PickLine& line, const TranslationTable& language);

// The dialog's caption: "miInstructions", the customer number and name.
std::string PickLineInstructionsCaption(const PickLine& line, const TranslationTable& language);

// Whether the line has anything for the instruction dialog.
bool HasInstructions(const PickLine& line);

} // namespace harvo
