#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/document/colour.h"
#include "shell/document/count_line.h"
#include "shell/document/move_item_line.h"
#include "shell/document/pick_line_answer.h"
#include "shell/document/pick_list.h"
#include "shell/document/settings.h"
#include "shell/document/soft_key_sets.h"
#include "shell/document/stocked_items.h"
#include "shell/document/stockroom_location.h"
#include "shell/document/unique_item_list.h"
#include "storage/settings_file.h"
#include "storage/translation_table.h"

namespace harvo {

class ISoftKeyButton;

// Everything that must outlive a screen or a service message: the device
// settings, the translation table, the soft-key sets, the latest answer
// records, the operator's choices and the flags that steer the flows. One
// document lives for the whole run and is never reset or saved; a later flow
// starts from what the earlier one left.
//
// The fields are public and carry the names the rest of the system uses for
// them. An answer record that no answer has created yet is an empty
// std::unique_ptr; a record, once there, is refilled in place by later answers
// of the same message. Identifiers of server objects use -1 and codes "-1" for
// "nothing chosen".
//
// The document must never show anything or talk to the server: screens, the
// screen switch and the messages do that and keep their results here.
class CHarvoDoc final {
public:
    CHarvoDoc();
    CHarvoDoc(const CHarvoDoc&) = delete;
    CHarvoDoc& operator=(const CHarvoDoc&) = delete;
    ~CHarvoDoc();

    // Enables or disables a screen's bottom button and remembers the state in
    // the matching Action-menu item, which shows it the next time the menu
    // opens. A null button or a set or index out of range changes only what
    // exists.
    void SetSoftKeyEnabled(bool enabled, ISoftKeyButton* button, int set, int index);

    // Screen state and soft keys.
    int selectedItemIndex = -1;
    SoftKeySets softKeySets = DefaultSoftKeySets();
    bool languageChanged = false;

    // Device settings as the settings file holds them.
    std::string storageLocation;
    std::string languageName;
    std::string showScreenKeyboard;
    std::string plantCode;
    std::string pdaCode;
    std::string hostIP;
    std::string portNumber;
    std::string warPath;
    // The audible cues: on or off, and their volume in percent.
    bool cuesOn = true;
    int cueVolume = kDefaultCueVolume;
    // Values under test on the settings screen; they never reach the file.
    std::string editPlantCode;
    std::string editPdaCode;
    std::string editHostIP;
    std::string editPortNumber;
    std::string editWarPath;
    bool testSucceeded = false;

    // Every label key is looked up here.
    TranslationTable language;

    // Answer records; none until the first answer of their message.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<PickList> pickList;
    std::unique_ptr<PickLineAnswer> pickLineAnswer;
    std::unique_ptr<StockroomLocation> stockroomLocation;
    std::unique_ptr<CountLine> countLine;
    std::unique_ptr<UniqueItemList> acceptedUniqueItems;
    std::unique_ptr<StockedItems> stockedItems;
    // A copy of the chosen stocked item rather than a pointer into
    // stockedItems: the choice must stay valid when a later stocked-items
    // answer replaces the list, until the operator or the switch chooses anew.
    std::optional<MoveItemLine> selectedMoveItem;

    // Identifiers, choices and quantities sent in requests.
    std::int64_t mobileDeviceId = -1;
    std::int64_t selectedStockroomId = -1;
    std::string selectedAreaCode = "-1";
    std::string sourceLocationCode = "-1";
    std::string targetLocationCode = "-1";
    std::int64_t currentLocationId = -1;
    std::int64_t targetLocationId = -1;
    std::int64_t stockReservationPerGradeId = -1;
    bool confirmPickLine = false;
    // Sent with every unique item look-up; at 1 the server refuses an item its
    // records place at another location, so a count or a move can never take
    // an item away from the stock of a location the operator is not at.
    // Nothing changes it during a run.
    int checkItemLocation = 1;
    int enteredQuantity = -1;

    // Flow flags.
    bool countFromPicking = false;
    bool moveMode = false;
    bool scanTargetLocation = false;
    // Starts true: only a count that just began wants the first "HRVO028"
    // answer shown silently.
    bool hrvo028Seen = true;
    bool useEditedSettings = false;
    // The translation key of the job just finished (a pick list, a count, a
    // move); the next screen shows its text in the bottom bar once and the
    // frame clears it.
    std::string outcomeKey;
    // The code the service refused the latest call with ("HRVO028": no count
    // line is left); empty when that call was answered or never reached the
    // service. Only a refusal tells the flows that a job is over: a network
    // failure says nothing about it.
    std::string lastRefusalCode;

    // Colours of the screens.
    static constexpr Colour colourRed{255, 51, 51};
    static constexpr Colour colourBlue{51, 51, 255};
    static constexpr Colour colourGreen{51, 153, 51};
    static constexpr Colour colourBlack{0, 0, 0};
    static constexpr Colour colourYellow{255, 255, 0};
    static constexpr Colour colourWhite{255, 255, 255};
    static constexpr Colour colourBrightGreen{0, 255, 0};
};

} // namespace harvo
