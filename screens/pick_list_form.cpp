/*
 * Shows the figures of the document's pick list and passes Start and Back on to the frame as
 * commands. OnInitialUpdate copies the figures into the members, and UpdateData then has them
 * written to the labels through DoDataExchange; nothing flows back from the labels. Enter takes
 * the same route as the Start button, and the arrow keys are offered to Back.
 */
#include "screens/pick_list_form.h"

#include <QKeyEvent>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

void ExchangeNumber(CDataExchange& exchange, int id, std::int64_t value) {
    // The screen only shows its numbers; nothing is read back.
    if (exchange.saving()) {
        return;
    }
    // The members are numbers, so the exchange gets a temporary string that is dropped once the
    // label has its text.
    std::string text = FormatInteger(value);
    exchange.Text(id, text);
}

} // namespace

const DialogTemplate& CPickListForm::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    // Every text of the screen stands in the same large type.
    constexpr LabelFont kFont = TemplateFonts::kBold18;
    constexpr unsigned kLabel = kCentre | kVCentre;
    // The texts in angle brackets hold the places of the figures until the first data exchange;
    // the captions are replaced by translated ones in OnInitialUpdate.
    static const DialogTemplate kTemplate{
        315,
        136,
        152,
        {
            {kTitleLabel, TitleLabel, "Start Picking", {0, 0, 135, 12}, kCentre},
            {kNumberCaption, Label, "Pick List Number", {0, 11, 135, 13}, kLabel, kFont},
            {kListNumber, Label, "<Pick List Number>", {0, 28, 135, 13}, kLabel, kFont},
            {kLocationsCaption, Label, "Locations", {14, 53, 64, 13}, kRight | kVCentre, kFont},
            {kProductsCaption, Label, "Products", {81, 53, 50, 13}, kRight | kVCentre, kFont},
            {kToDoCaption, Label, "To Do", {2, 74, 39, 13}, kVCentre, kFont},
            {kLocationsToDo, Label, "<ToDoNrLoc>", {43, 74, 43, 13}, kLabel, kFont},
            {kProductsToDo, Label, "<ToDoNrPro>", {91, 74, 43, 13}, kLabel, kFont},
            {kDoneCaption, Label, "Done", {2, 87, 39, 13}, kVCentre, kFont},
            {kLocationsDone, Label, "<DoneNrLoc>", {43, 87, 43, 13}, kLabel, kFont},
            {kProductsDone, Label, "<DoneNrPro>", {91, 87, 42, 13}, kLabel, kFont},
            {kTotalCaption, Label, "Total", {2, 108, 39, 13}, kVCentre, kFont},
            {kLocationsTotal, Label, "<TotalNrLoc>", {43, 108, 43, 13}, kLabel, kFont},
            {kProductsTotal, Label, "<ToalNrPro>", {91, 108, 43, 13}, kLabel, kFont},
            {kBackButton, IconButton, "", {4, 129, 24, 20}},
            {kStartButton, IconButton, "", {32, 129, 24, 20}},
            {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

CPickListForm::CPickListForm(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent) {
    // Each command asks for the frame when its button is pressed; the form itself changes neither
    // the screen nor the pick list.
    SetButtonCommands({
        {kBackButton, [this] { Frame().SendCommand(NavigationCommand::kPickListBack); }},
        {kStartButton, [this] { Frame().SendCommand(NavigationCommand::kPickListStart); }},
    });
}

// Writes the members as they stand at the moment of the call, so a figure changed later shows only
// after another UpdateData.
void CPickListForm::DoDataExchange(CDataExchange& exchange) {
    ExchangeNumber(exchange, kListNumber, m_pickListNumber);
    ExchangeNumber(exchange, kLocationsToDo, m_locationsToDo);
    ExchangeNumber(exchange, kProductsToDo, m_productsToDo);
    ExchangeNumber(exchange, kLocationsDone, m_locationsDone);
    ExchangeNumber(exchange, kProductsDone, m_productsDone);
    ExchangeNumber(exchange, kLocationsTotal, m_locationsTotal);
    ExchangeNumber(exchange, kProductsTotal, m_productsTotal);
}

void CPickListForm::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    SetCaptions({{kTitleLabel, "lblStartPicking"},
                 {kNumberCaption, "lblPickListNumber"},
                 {kLocationsCaption, "lblLocations"},
                 {kProductsCaption, "lblProducts"},
                 {kToDoCaption, "lblToDo"},
                 {kDoneCaption, "lblDone"},
                 {kTotalCaption, "lblTotal"}});

    LayoutBottomBar({{kBackButton, Icons::kBack}, {kStartButton, Icons::kStart}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    // Without a pick list the members keep their values, which are zero on a new form.
    if (const PickList* list = doc.pickList.get()) {
        m_pickListNumber = list->PLNR;
        m_locationsToDo = list->QL;
        m_productsToDo = list->QP;
        // Done is derived from the total and what is left: 12 locations with 5 to do give 7 done.
        // The total is widened first, so the subtraction runs in 64 bits.
        m_locationsDone = std::int64_t{list->QLM} - list->QL;
        m_productsDone = std::int64_t{list->QPM} - list->QP;
        m_locationsTotal = list->QLM;
        m_productsTotal = list->QPM;
    }
    // Has to follow the assignments above, or the labels would show the earlier values.
    UpdateData(DataDirection::ToControls);

    // The next pick line request asks for a line without confirming one.
    doc.confirmPickLine = false;
}

// Ignores which control has the focus, so Enter starts picking even when Back is focused.
bool CPickListForm::OnEnterKey(int) {
    OnCommand(kStartButton);
    return true;
}

// Leaves the decision about the key to LeftArrowPresses and returns its answer unchanged.
bool CPickListForm::OnArrowKey(int key, int) {
    return LeftArrowPresses(kBackButton, key);
}

} // namespace harvo
