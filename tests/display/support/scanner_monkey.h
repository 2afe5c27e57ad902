#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace harvo::display {

// A scanner monkey over the demo warehouse: a seeded random sequence of what
// an operator's hands do (valid and wrong scans at scanner speed, Enter, taps
// on the bottom bar's buttons, Back, Tab, the on-screen keyboard) with the
// server stopped and started now and then and answers slowed by the relay,
// played on the real display against a fresh handheld. After every step it
// checks the invariants:
//
// 1. The client runs and settles: within the time-out no call runs any more,
//    or a dialog waits for the operator.
// 2. No request goes out while a dialog is open: the relay's count stays the
//    same as long as one dialog stays mapped.
// 3. Every quantity sent (counted, picked, moved) is one the monkey typed
//    whole: nothing is sent that the screen made up or kept a part of.
// 4. Every stock change in the ledger has a write request the screen sent:
//    the ledger's changes (by second) never outnumber the write requests.
// 5. A wrong scan at a screen (no dialog up) is never shown green: after it,
//    the green of the window does not grow.
//
// A failing sequence is shrunk to the smallest one found that still fails.
class ScannerMonkey final {
public:
    enum class Kind {
        ValidScan,
        WrongScan,
        Quantity,
        Enter,
        Tap,
        Back,
        Tab,
        Space,
        Keyboard,
        Server,
    };
    struct Step {
        Kind kind = Kind::Enter;
        std::string text; // the code or quantity scanned
        int button = 0;   // the bottom-bar button tapped
    };
    struct Figures {
        int sequences = 0;
        int steps = 0;
        long long checks = 0;
        // What the sequences made the handheld do.
        long long requests = 0;
        long long writes = 0;
        long long dialogs = 0;
    };

    explicit ScannerMonkey(std::chrono::milliseconds answerDelay);

    static std::vector<Step> Generate(std::uint32_t seed, int steps);
    static std::string Describe(const std::vector<Step>& steps);

    // Plays the sequence on a fresh handheld; the first broken invariant, or
    // "" when all held.
    std::string Play(const std::vector<Step>& steps);
    // Plays the seed's sequence; on a failure shrinks it (at most `reruns`
    // more plays) and returns the failure with the smallest sequence.
    std::string Run(std::uint32_t seed, int steps, int reruns);

    const Figures& figures() const { return m_figures; }

private:
    std::chrono::milliseconds m_delay;
    Figures m_figures;
};

} // namespace harvo::display
