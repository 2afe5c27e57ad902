/*
 * Drives the real client with a seeded random run of scans, keys, taps and server stops, and
 * checks a few rules after each step. Generate turns a seed into a list of steps, Play performs
 * the list on a fresh DisplayHandheld and returns the first broken rule as text, or an empty
 * string, and Run ties the two together. When a run breaks a rule, Run replays shortened copies of
 * the list to find a smaller one that still fails. Play adds to the shared m_figures on every
 * replay too, so the figures cover the shrinking as well as the first run.
 */
#include "display/support/scanner_monkey.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "display/support/display_handheld.h"
#include "display/support/screen_points.h"

namespace harvo::display {

namespace {

constexpr std::array<const char*, 12> kValidCodes = {"A-01-01", "A-01-02", "A-01-03", "A-01-04",
                                                     "A-01-06", "A-02-01", "A-02-03", "A-03-05",
                                                     "100001",  "100002",  "100003",  "100011"};
// Play fails when one of these leaves more accepted green on the screen than before, so a code the
// client accepts must not be added here.
constexpr std::array<const char*, 5> kWrongCodes = {"ZZ-99-99", "999999", "S-01-03", "A-01-0X",
                                                    "12-AB"};
constexpr std::array<const char*, 4> kQuantities = {"1", "2", "3", "10"};
// Must stay the largest entry of kQuantities. Play reports any sent quantity above it, which
// catches a scanned code that landed in a quantity field: 100001 is all digits, but far above 10.
constexpr long long kLargestQuantity = 10;

// The request logs of the writes, and the quantity each carries.
struct WriteLog {
    const char* log;
    // The element or attribute holding the quantity. With nullptr the log still counts as a write,
    // but no quantity is checked.
    const char* quantity;
};
constexpr std::array<WriteLog, 4> kWriteLogs = {{
    {"StockCountRequest.xml", "QtyCounted"},
    {"PickLineAndQuantityRequest.xml", "QtyPicked"},
    {"MoveStockRequest.xml", "MovedQtyNonUnique"},
    {"StockCorrectionRequest.xml", nullptr},
}};

// The time-out message in Play spells out 30 s, so change the two together.
constexpr auto kSettle = std::chrono::seconds(30);

const char* KindName(ScannerMonkey::Kind kind) {
    switch (kind) {
    case ScannerMonkey::Kind::ValidScan:
        return "scan";
    case ScannerMonkey::Kind::WrongScan:
        return "wrong scan";
    case ScannerMonkey::Kind::Quantity:
        return "quantity";
    case ScannerMonkey::Kind::Enter:
        return "Enter";
    case ScannerMonkey::Kind::Tap:
        return "tap button";
    case ScannerMonkey::Kind::Back:
        return "Back";
    case ScannerMonkey::Kind::Tab:
        return "Tab";
    case ScannerMonkey::Kind::Space:
        return "Space";
    case ScannerMonkey::Kind::Keyboard:
        return "keyboard";
    case ScannerMonkey::Kind::Server:
        return "server stop/start";
    }
    return "?";
}

// Polls without failing the test: the monkey reports what broke itself.
bool Poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is looked at before the clock, so it is tested at least once even with a
        // timeout of zero.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The pause between two looks at the condition, not a wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Counts over the whole main window, where green may already be showing, so a count means
// something only against one taken earlier.
int GreenPixels(const DisplayHandheld& handheld) {
    const Screenshot shot = handheld.CaptureWindow();
    return shot.Count(shot.area(), points::kAccepted);
}

// An empty text is not a number here, and a sign, a decimal point or a blank fails too.
bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The delay also decides whether requests can be counted: without a relay requestsSent() stays at
// -1, and the check for requests under a dialog then has nothing to compare.
ScannerMonkey::ScannerMonkey(std::chrono::milliseconds answerDelay) : m_delay(answerDelay) {}

std::vector<ScannerMonkey::Step> ScannerMonkey::Generate(std::uint32_t seed, int steps) {
    std::mt19937 random(seed);
    // Plain modulo on mt19937 instead of a standard distribution, whose results may differ between
    // libraries: a reported seed gives the same steps everywhere. Adding, removing or reordering a
    // draw changes what every existing seed produces.
    const auto pick = [&random](std::uint32_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<Step> sequence;
    // The first Enter opens the stockroom selection, where the jobs begin.
    sequence.push_back(Step{Kind::Enter, {}, 0});
    for (int i = 1; i < steps; ++i) {
        // The limits below are cumulative percentages: a roll of 31 is a wrong scan (22 to 31, so
        // 10 %), a roll of 32 is already a quantity.
        const std::size_t roll = pick(100);
        Step step;
        if (roll < 22) {
            step.kind = Kind::ValidScan;
            step.text = kValidCodes[pick(kValidCodes.size())];
        } else if (roll < 32) {
            step.kind = Kind::WrongScan;
            step.text = kWrongCodes[pick(kWrongCodes.size())];
        } else if (roll < 44) {
            step.kind = Kind::Quantity;
            step.text = kQuantities[pick(kQuantities.size())];
        } else if (roll < 64) {
            step.kind = Kind::Enter;
        } else if (roll < 75) {
            step.kind = Kind::Tap;
            step.button = static_cast<int>(pick(6));
        } else if (roll < 80) {
            step.kind = Kind::Back;
        } else if (roll < 87) {
            step.kind = Kind::Tab;
        } else if (roll < 93) {
            step.kind = Kind::Space;
        } else if (roll < 97) {
            step.kind = Kind::Keyboard;
        } else {
            step.kind = Kind::Server;
        }
        sequence.push_back(step);
    }
    return sequence;
}

std::string ScannerMonkey::Describe(const std::vector<Step>& steps) {
    std::ostringstream text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        text << "  " << i + 1 << ". " << KindName(steps[i].kind);
        if (!steps[i].text.empty()) {
            text << " " << steps[i].text;
        }
        if (steps[i].kind == Kind::Tap) {
            text << " " << steps[i].button;
        }
        text << "\n";
    }
    return text.str();
}

std::string ScannerMonkey::Play(const std::vector<Step>& steps) {
    DisplayHandheld::Options options;
    options.answerDelay = m_delay;
    DisplayHandheld handheld(options);
    ++m_figures.sequences;
    bool serverUp = true;
    int writes = 0;
    // Marked once the client is up, so only logs replaced from here on count as writes.
    std::vector<DisplayHandheld::LogMark> marks;
    for (const WriteLog& log : kWriteLogs) {
        marks.push_back(handheld.Mark(log.log));
    }
    // The dialog seen at the last look, 0 for none, and the request count at that look. Both
    // outlive a step, so a request sent between two steps under the same dialog is noticed too.
    unsigned long dialog = 0;
    int requestsUnderDialog = 0;
    std::string broken;
    const auto at = [](std::size_t i) { return "step " + std::to_string(i + 1) + ": "; };

    for (std::size_t i = 0; i < steps.size() && broken.empty(); ++i) {
        const Step& step = steps[i];
        ++m_figures.steps;
        // A scan while a dialog is up is the dialog's, and the dialog hides
        // part of the screen: only a wrong scan at the screen is judged.
        const bool judgeGreen = step.kind == Kind::WrongScan && !handheld.Dialog().has_value();
        const int greenBefore = judgeGreen ? GreenPixels(handheld) : 0;
        switch (step.kind) {
        case Kind::ValidScan:
        case Kind::WrongScan:
        case Kind::Quantity:
            handheld.Scan(step.text);
            break;
        case Kind::Enter:
            handheld.Key("Return");
            break;
        case Kind::Tap: {
            const points::Point button = points::BottomButton(step.button);
            handheld.TapWindow(button.x, button.y);
            break;
        }
        case Kind::Back:
            handheld.Key("Escape");
            break;
        case Kind::Tab:
            handheld.Key("Tab");
            break;
        case Kind::Space:
            handheld.Key("space");
            break;
        case Kind::Keyboard:
            handheld.TapWindow(points::kKeyboardButton.x, points::kKeyboardButton.y);
            break;
        case Kind::Server:
            if (serverUp) {
                handheld.StopServer();
            } else {
                handheld.StartServerAgain();
            }
            // Server steps alternate between stop and start, so dropping one while shrinking
            // reverses the meaning of those after it.
            serverUp = !serverUp;
            break;
        }

        // 1 and 2: the client settles, and sends nothing under a dialog. Quiet
        // on three looks in a row gives the keys just sent the time to start
        // their call; the monkey's next step comes during a call often enough.
        int quiet = 0;
        const bool settled = Poll(
            [&] {
                // Ends the poll at once when the client is gone; the check after the poll tells
                // this apart from having settled.
                if (!handheld.clientRunning()) {
                    return true;
                }
                const std::optional<TopLevel> open = handheld.Dialog();
                const int requests = handheld.requestsSent();
                // Only a dialog already there at the last look is judged. A new one just sets the
                // starting count, since the request that led to it may have gone out before it
                // opened.
                if (open && open->id == dialog && requests != requestsUnderDialog &&
                    broken.empty()) {
                    broken = at(i) + "a request went out while the dialog \"" + open->name +
                             "\" was open";
                }
                if (open && open->id != dialog) {
                    ++m_figures.dialogs;
                }
                dialog = open ? open->id : 0;
                requestsUnderDialog = requests;
                // An open dialog counts as quiet even during a call, as the client then waits for
                // an answer. Looks of idle, idle, busy, idle, idle, idle count 1, 2, 0, 1, 2, 3
                // and settle on the last.
                quiet = open.has_value() || !handheld.Busy() ? quiet + 1 : 0;
                return quiet >= 3;
            },
            kSettle);
        m_figures.checks += 2;
        if (!handheld.clientRunning()) {
            return at(i) + "the client ended";
        }
        if (!settled) {
            return at(i) + "the client did not settle within 30 s";
        }
        if (!broken.empty()) {
            break;
        }

        // 3: the quantities sent are whole ones the monkey typed.
        for (std::size_t w = 0; w < kWriteLogs.size(); ++w) {
            if (!handheld.Changed(marks[w])) {
                continue;
            }
            ++writes;
            // Marks the log afresh, or the same write would be counted again after every later
            // step.
            marks[w] = handheld.Mark(kWriteLogs[w].log);
            if (kWriteLogs[w].quantity == nullptr) {
                continue;
            }
            const std::string sent =
                handheld.LogValue(kWriteLogs[w].log, kWriteLogs[w].quantity).value_or("0");
            ++m_figures.checks;
            // The length is tested before stoll, which would throw on a number too long for it.
            // "10" passes, "11" is too large, and "1.5" or "-1" fails on its characters.
            if (!AllDigits(sent) || sent.size() > 6 || std::stoll(sent) > kLargestQuantity) {
                broken = at(i) + kWriteLogs[w].quantity + "=\"" + sent + "\" was sent";
            }
        }

        // 4: no stock change without a write request.
        const std::int64_t changes =
            handheld
                .QueryInteger("SELECT COUNT(DISTINCT operation || substr(at, 1, 19)) FROM ledger "
                              "WHERE device_id IS NOT NULL AND delta != 0")
                .value_or(0);
        ++m_figures.checks;
        // Only a surplus of changes is wrong, as a request may leave the stock alone, for instance
        // with the server stopped. Both numbers run from the start of this Play, whose database is
        // fresh: 3 changes for 2 writes fail, 2 for 3 pass.
        if (broken.empty() && changes > writes) {
            broken = at(i) + std::to_string(changes) + " stock changes for " +
                     std::to_string(writes) + " write requests";
        }

        // 5: a wrong scan turns nothing green.
        if (judgeGreen && broken.empty()) {
            ++m_figures.checks;
            const bool notGreen = Poll(
                [&] {
                    // Green left from an earlier step is allowed through greenBefore, and extra
                    // green gets five seconds to go away. A dialog ends the check because it
                    // covers part of the screen.
                    return handheld.Dialog().has_value() || GreenPixels(handheld) <= greenBefore;
                },
                std::chrono::seconds(5));
            if (!notGreen) {
                handheld.SaveScreenshot("monkey-green");
                broken = at(i) + "the wrong scan " + step.text + " shows green";
            }
        }
    }
    // requestsSent() is -1 without a relay, which must not lower the sum.
    m_figures.requests += std::max(0, handheld.requestsSent());
    m_figures.writes += writes;
    if (!serverUp) {
        handheld.StartServerAgain();
    }
    return broken;
}

// Returns an empty string when the first run holds. Otherwise up to the given number of reruns is
// spent on shrinking, each a complete Play with its own display, server and client.
std::string ScannerMonkey::Run(std::uint32_t seed, int steps, int reruns) {
    std::vector<Step> sequence = Generate(seed, steps);
    std::string failure = Play(sequence);
    if (failure.empty()) {
        return {};
    }
    // Shrinking: drop ever smaller runs of steps while the sequence still fails.
    for (std::size_t chunk = sequence.size() / 2; chunk >= 1 && reruns > 0; chunk /= 2) {
        // Starts at 1 so that the opening Enter is never dropped. With 8 steps the first chunk is
        // 4: steps 2 to 5 go, and if the rest still fails, the next try removes what is left after
        // the Enter.
        for (std::size_t start = 1; start < sequence.size() && reruns > 0;) {
            std::vector<Step> candidate = sequence;
            const std::size_t end = std::min(sequence.size(), start + chunk);
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                            candidate.begin() + static_cast<std::ptrdiff_t>(end));
            --reruns;
            const std::string again = Play(candidate);
            // Any broken rule counts, not only the one first seen, so the message is replaced
            // along with the sequence and the two always belong together.
            if (!again.empty()) {
                sequence = std::move(candidate);
                failure = again;
            } else {
                // Moves on only when the removed steps were needed. After a successful cut the
                // following steps have slid into this position, so start stays.
                start += chunk;
            }
        }
    }
    return "seed " + std::to_string(seed) + ": " + failure + "\nsmallest failing sequence (" +
           std::to_string(sequence.size()) + " steps):\n" + Describe(sequence);
}

} // namespace harvo::display
