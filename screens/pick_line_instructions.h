#pragma once

#include <string>

#include "storage/translation_table.h"

namespace harvo {

struct PickLine;

// What the instruction dialog of a pick line shows: its emblems, its
// modifications and its instructions, lines parted by single line feeds.
std::string PickLineInstructionsText(const PickLine& line, const TranslationTable& language);

// Whom the line is picked for: the customer's number and name, or the text
// of "lblGeneralStock" for a line of general stock (customer number 0).
std::string PickLineCustomerText(const PickLine& line, const TranslationTable& language);

// The dialog's caption: "miInstructions" and the line's customer text.
std::string PickLineInstructionsCaption(const PickLine& line, const TranslationTable& language);

// Whether the line has anything for the instruction dialog.
bool HasInstructions(const PickLine& line);

} // namespace harvo
