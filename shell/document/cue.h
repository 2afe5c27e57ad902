#pragma once

namespace harvo {

// The audible answers to the operator's work, who looks at the shelf rather
// than at the screen. Each sounds different in pitch and rhythm.
enum class Cue {
    Accepted,       // a scanned location or item accepted, a quantity confirmed
    Refused,        // any refusal or error message
    AlreadyScanned, // a unique item scanned a second time
    Done,           // a pick list, count or move finished
};

} // namespace harvo
