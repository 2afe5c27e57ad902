#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/document/pick_line_emblem.h"
#include "shell/document/pick_line_modification.h"

namespace harvo {

// The pick line being worked. Every pick line answer refills it in place, so
// QtyPicked keeps what the confirm picking screen stored last.
struct PickLine {
    std::int64_t PLID = 0;
    std::int64_t PS = 0;   // picking sequence, sent back as PickingSequence_ID
    std::int64_t SLID = 0; // location, sent back and made the current location
    std::string SLUI;      // location code the operator must scan
    std::string PC;
    std::string PCD;
    std::string SC;
    std::string SCD;
    std::string GC;
    std::string GD;
    std::int64_t CNO = 0;
    std::string CAN;
    std::int32_t QTP = 0; // quantity to pick
    std::string INS;      // instructions
    std::int32_t FSC = 0; // 1: the location must be counted before picking
    std::int32_t StatusCode = 0;
    std::int32_t QtyPicked = 0; // set by the confirm picking screen, never by an answer
    std::vector<PickLineModification> PLM;
    std::vector<PickLineEmblem> PLE;
};

} // namespace harvo
