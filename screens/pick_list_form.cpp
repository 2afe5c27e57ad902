#include "screens/pick_list_form.h"

#include <QKeyEvent>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

const DialogTemplate& PickListTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        315,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "Start Picking", {0, 0, 135, 12}, kCentre},
            {1123, ControlKind::Label, "Pick List Number", {0, 11, 135, 13}, kCentre | kVCentre},
            {1150, ControlKind::Label, "<Pick List Number>", {0, 28, 135, 13}, kCentre | kVCentre},
            {1127, ControlKind::Label, "Locations", {14, 53, 64, 13}, kRight | kVCentre},
            {1128, ControlKind::Label, "Products", {81, 53, 50, 13}, kRight | kVCentre},
            {1129, ControlKind::Label, "To Do", {2, 74, 39, 13}, kVCentre},
            {1132, ControlKind::Label, "<ToDoNrLoc>", {43, 74, 43, 13}, kCentre | kVCentre},
            {1133, ControlKind::Label, "<ToDoNrPro>", {91, 74, 43, 13}, kCentre | kVCentre},
            {1130, ControlKind::Label, "Done", {2, 87, 39, 13}, kVCentre},
            {1134, ControlKind::Label, "<DoneNrLoc>", {43, 87, 43, 13}, kCentre | kVCentre},
            {1135, ControlKind::Label, "<DoneNrPro>", {91, 87, 42, 13}, kCentre | kVCentre},
            {1131, ControlKind::Label, "Total", {2, 108, 39, 13}, kVCentre},
            {1136, ControlKind::Label, "<TotalNrLoc>", {43, 108, 43, 13}, kCentre | kVCentre},
            {1137, ControlKind::Label, "<ToalNrPro>", {91, 108, 43, 13}, kCentre | kVCentre},
            {1152, ControlKind::IconButton, "", {4, 129, 24, 20}},
            {1153, ControlKind::IconButton, "", {32, 129, 24, 20}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

void ExchangeNumber(CDataExchange& exchange, int id, std::int64_t value) {
    // The screen only shows its numbers; nothing is read back.
    if (exchange.saving()) {
        return;
    }
    std::string text = FormatInteger(value);
    exchange.Text(id, text);
}

} // namespace

CPickListForm::CPickListForm(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, PickListTemplate(), parent) {}

void CPickListForm::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1123, m_numberCaption);
    exchange.Text(1127, m_locationsCaption);
    exchange.Text(1128, m_productsCaption);
    exchange.Text(1129, m_toDoCaption);
    exchange.Text(1130, m_doneCaption);
    exchange.Text(1131, m_totalCaption);
    ExchangeNumber(exchange, 1150, m_pickListNumber);
    ExchangeNumber(exchange, 1132, m_locationsToDo);
    ExchangeNumber(exchange, 1133, m_productsToDo);
    ExchangeNumber(exchange, 1134, m_locationsDone);
    ExchangeNumber(exchange, 1135, m_productsDone);
    ExchangeNumber(exchange, 1136, m_locationsTotal);
    ExchangeNumber(exchange, 1137, m_productsTotal);
}

void CPickListForm::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    m_title = Translate(doc.language, "lblStartPicking");
    m_numberCaption = Translate(doc.language, "lblPickListNumber");
    m_locationsCaption = Translate(doc.language, "lblLocations");
    m_productsCaption = Translate(doc.language, "lblProducts");
    m_toDoCaption = Translate(doc.language, "lblToDo");
    m_doneCaption = Translate(doc.language, "lblDone");
    m_totalCaption = Translate(doc.language, "lblTotal");

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    IconButton(kStartButton)->LoadIcons(194, 195, 196);
    LayoutBottomBar({kBackButton, kStartButton, 0, 0, 0, 0}, 1056);

    ApplyTitleStyle(*StyledControl(1007));
    for (const int id :
         {1123, 1150, 1127, 1128, 1129, 1132, 1133, 1130, 1134, 1135, 1131, 1136, 1137}) {
        ApplyPlainStyle(*StyledControl(id), 18, FontWeight::Bold);
    }

    if (const PickList* list = doc.pickList.get()) {
        m_pickListNumber = list->PLNR;
        m_locationsToDo = list->QL;
        m_productsToDo = list->QP;
        m_locationsDone = std::int64_t{list->QLM} - list->QL;
        m_productsDone = std::int64_t{list->QPM} - list->QP;
        m_locationsTotal = list->QLM;
        m_productsTotal = list->QPM;
    }
    UpdateData(DataDirection::ToControls);

    // The next pick line request asks for a line without confirming one.
    doc.confirmPickLine = false;
}

bool CPickListForm::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Frame().SendCommand(NavigationCommand::kPickListBack);
        return true;
    case kStartButton:
        Frame().SendCommand(NavigationCommand::kPickListStart);
        return true;
    default:
        return false;
    }
}

bool CPickListForm::HandlesCommand(unsigned command) const {
    return command == kBackButton || command == kStartButton;
}

bool CPickListForm::OnEnterKey(int) {
    OnCommand(kStartButton);
    return true;
}

bool CPickListForm::OnArrowKey(int key, int) {
    switch (key) {
    case Qt::Key_Left:
        OnCommand(kBackButton);
        return true;
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

void CPickListForm::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
