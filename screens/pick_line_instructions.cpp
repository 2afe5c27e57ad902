/*
 * Turns a pick line into the texts of its instruction dialog, with headings from the language
 * table; the caption builds on the customer text, and HasInstructions tests the same three fields
 * the message is made of.
 */
#include "screens/pick_line_instructions.h"

#include "shell/document/pick_line.h"
#include "storage/conversions.h"

namespace harvo {

std::string PickLineInstructionsText(const PickLine& line, const TranslationTable& language) {
    std::string text;
    if (!line.PLE.empty()) {
        text += Translate(language, "titleEmblems");
        text += '\n';
        for (const PickLineEmblem& emblem : line.PLE) {
            text += emblem.EC + "  " + emblem.ED + '\n';
        }
    }
    if (!line.PLM.empty()) {
        // After emblems this leaves two empty lines before the heading; without emblems the text
        // starts with them.
        text += "\n\n";
        text += Translate(language, "titleModifications");
        text += '\n';
        for (const PickLineModification& modification : line.PLM) {
            text += modification.MC + "  " + modification.MD + '\n';
        }
    }
    text += '\n';
    text += line.INS;
    return text;
}

std::string PickLineCustomerText(const PickLine& line, const TranslationTable& language) {
    if (line.CNO == 0) {
        return Translate(language, "lblGeneralStock");
    }
    return line.CAN.empty() ? FormatInteger(line.CNO) : FormatInteger(line.CNO) + " " + line.CAN;
}

std::string PickLineInstructionsCaption(const PickLine& line, const TranslationTable& language) {
    return Translate(language, "miInstructions") + " " + PickLineCustomerText(line, language);
}

// Testing the message for being empty would not do, as it holds a line feed even when all three
// fields are empty.
bool HasInstructions(const PickLine& line) {
    return !line.INS.empty() || !line.PLM.empty() || !line.PLE.empty();
}

} // namespace harvo
