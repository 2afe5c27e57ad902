#include "screens/stock_area_view.h"

#include <exception>

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styled_control.h"
#include "screens/screen_frame.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

const DialogTemplate& StockAreaTemplate() {
    using namespace ControlStyle;
    static const DialogTemplate kTemplate{
        262,
        136,
        152,
        {
            {1007, ControlKind::TitleLabel, "<Select Stockroom Area>", {0, 0, 135, 12}, kCentre},
            {1095, ControlKind::Label, "Stockroom", {1, 17, 44, 10}},
            {1094, ControlKind::ComboBox, "", {46, 15, 89, 60}, kVScroll},
            {1098, ControlKind::Label, "Area Code", {1, 32, 44, 10}},
            {1099, ControlKind::ComboBox, "", {46, 32, 89, 60}, kVScroll},
            {1163, ControlKind::PushButton, "Start Picking", {19, 49, 94, 22}},
            {1191, ControlKind::PushButton, "Stock Count", {19, 74, 94, 22}},
            {1192, ControlKind::PushButton, "Move Stock", {19, 99, 94, 22}},
            {1097, ControlKind::IconButton, "", {4, 129, 24, 20}},
            {1056, ControlKind::StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

// A template's drop-down height includes its open list; closed, the box is
// one line of its 16-pixel font high.
constexpr int kClosedListHeight = 24;

} // namespace

CStockAreaView::CStockAreaView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, StockAreaTemplate(), parent) {
    for (QComboBox* list : {StockroomList(), AreaList()}) {
        list->resize(list->width(), kClosedListHeight);
    }
    connect(StockroomList(), &QComboBox::currentIndexChanged, this, [this] { FillAreaList(); });
}

QComboBox* CStockAreaView::StockroomList() const {
    return ControlAs<QComboBox>(kStockroomList);
}

QComboBox* CStockAreaView::AreaList() const {
    return ControlAs<QComboBox>(kAreaList);
}

void CStockAreaView::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(1007, m_title);
    exchange.Text(1095, m_stockroomCaption);
    exchange.Text(kAreaLabel, m_areaCaption);
}

void CStockAreaView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    m_title = Translate(doc.language, "lblStockRoomArea");
    m_stockroomCaption = Translate(doc.language, "lblStockRoom");
    m_areaCaption = Translate(doc.language, "lblAreaCode");

    IconButton(kBackButton)->LoadIcons(200, 201, 202);
    LayoutBottomBar({kBackButton, 0, 0, 0, 0, 0}, 1056);

    ApplyTitleStyle(*StyledControl(1007));
    for (const int id : {1095, kAreaLabel}) {
        ApplyPlainStyle(*StyledControl(id), 14, FontWeight::Bold);
    }
    for (const int id : {kStockroomList, kAreaList}) {
        ApplyPlainStyle(*StyledControl(id), 16, FontWeight::Bold);
    }
    const std::pair<int, const char*> buttons[] = {{kStartPickingButton, "lblStartPicking"},
                                                   {kStockCountButton, "lblStockCount"},
                                                   {kMoveStockButton, "lblMoveStock"}};
    for (const auto& [id, key] : buttons) {
        SetControlText(id, Translate(doc.language, key));
    }

    if (doc.settings && doc.settings->USLA == 0) {
        Control(kAreaLabel)->hide();
        AreaList()->hide();
    }
    if (doc.settings) {
        FillStockroomList();
        FillAreaList();
    }
    if (StockroomList()->count() == 0) {
        for (const auto& [id, key] : buttons) {
            Control(id)->setEnabled(false);
        }
    }
    UpdateData(DataDirection::ToControls);
}

void CStockAreaView::FillStockroomList() {
    CHarvoDoc& doc = Document();
    QComboBox& list = *StockroomList();
    // The area list is filled once, after the selection is made.
    const QSignalBlocker quiet(&list);
    try {
        list.clear();
        const std::int64_t wanted =
            doc.selectedStockroomId == -1 ? doc.settings->SRID : doc.selectedStockroomId;
        int selected = 0;
        const std::vector<Stockroom>& stockrooms = doc.settings->Stockrooms;
        for (std::size_t i = 0; i < stockrooms.size(); ++i) {
            list.addItem(QString::fromStdString(stockrooms[i].PDD));
            if (stockrooms[i].SRIDS == wanted) {
                selected = static_cast<int>(i);
            }
        }
        list.setCurrentIndex(list.count() > 0 ? selected : -1);
    } catch (const std::exception& error) {
        WriteActivityLog(doc.storageLocation,
                         std::string("StockRoomSelection.Error Filling Stockroom Combo") +
                             NarrowText(error.what()));
    }
}

void CStockAreaView::FillAreaList() {
    CHarvoDoc& doc = Document();
    QComboBox& list = *AreaList();
    list.clear();
    m_shownAreas.clear();
    QComboBox& stockrooms = *StockroomList();
    if (!doc.settings || stockrooms.count() == 0) {
        return;
    }
    const int index = stockrooms.currentIndex();
    if (index < 0 || index >= static_cast<int>(doc.settings->Stockrooms.size())) {
        return;
    }
    const Stockroom& stockroom = doc.settings->Stockrooms[static_cast<std::size_t>(index)];
    if (stockroom.PLPA == 0) {
        list.setEnabled(false);
        return;
    }
    list.setEnabled(true);
    int selected = 0;
    for (const StockRoomArea& area : doc.settings->StockRoomAreas) {
        if (area.SRIDS != stockroom.SRIDS) {
            continue;
        }
        if (doc.selectedAreaCode != "-1" && area.ARCD == doc.selectedAreaCode) {
            selected = static_cast<int>(m_shownAreas.size());
        }
        list.addItem(QString::fromStdString(area.ARCD));
        m_shownAreas.push_back(&area);
    }
    list.setCurrentIndex(list.count() > 0 ? selected : -1);
}

void CStockAreaView::StoreStockAreaSelection() {
    CHarvoDoc& doc = Document();
    if (!doc.settings) {
        return;
    }
    const int stockroom = StockroomList()->currentIndex();
    if (StockroomList()->count() > 0 && stockroom >= 0 &&
        stockroom < static_cast<int>(doc.settings->Stockrooms.size())) {
        doc.selectedStockroomId =
            doc.settings->Stockrooms[static_cast<std::size_t>(stockroom)].SRIDS;
    }
    // A hidden or disabled area list is not read: the field keeps what it held.
    QComboBox& areas = *AreaList();
    if (areas.isHidden() || !areas.isEnabled()) {
        return;
    }
    const int area = areas.currentIndex();
    if (areas.count() > 0 && area >= 0 && area < static_cast<int>(m_shownAreas.size())) {
        doc.selectedAreaCode = m_shownAreas[static_cast<std::size_t>(area)]->ARCD;
    } else {
        doc.selectedAreaCode = "-1";
    }
}

bool CStockAreaView::OnCommand(unsigned command) {
    switch (command) {
    case kBackButton:
        Frame().SendCommand(NavigationCommand::kBack);
        return true;
    case kStartPickingButton:
        Frame().SendCommand(NavigationCommand::kStartPicking);
        return true;
    case kStockCountButton:
        Frame().SendCommand(NavigationCommand::kStockCount);
        return true;
    case kMoveStockButton:
        Frame().SendCommand(NavigationCommand::kMoveStock);
        return true;
    default:
        return false;
    }
}

bool CStockAreaView::HandlesCommand(unsigned command) const {
    return command == kBackButton || command == kStartPickingButton ||
           command == kStockCountButton || command == kMoveStockButton;
}

void CStockAreaView::StartPickingIfEnabled() {
    if (Control(kStartPickingButton)->isEnabled()) {
        OnCommand(kStartPickingButton);
    }
}

bool CStockAreaView::PreTranslateKey(QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) {
        OnCommand(kBackButton);
        return true;
    }
    return CFormView::PreTranslateKey(event);
}

bool CStockAreaView::OnEnterKey(int) {
    StartPickingIfEnabled();
    return true;
}

bool CStockAreaView::OnArrowKey(int key, int) {
    switch (key) {
    case Qt::Key_Right:
        StartPickingIfEnabled();
        return true;
    case Qt::Key_Left:
        OnCommand(kBackButton);
        return true;
    default:
        // Up and Down move through the lists.
        return false;
    }
}

void CStockAreaView::OnKeyboardChanged() {
    Frame().FitToKeyboard(*this);
}

} // namespace harvo
