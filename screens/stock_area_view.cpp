/*
 * Fills two dependent lists, the stockrooms and the areas of the chosen stockroom, and sends the
 * command of the chosen job. OnInitialUpdate fills both once; after that a change of stockroom
 * refills the areas. Rows are mapped back to records by position: a stockroom row is an index into
 * settings->Stockrooms, an area row an index into m_shownAreas. The buttons only send commands, so
 * within this class the choice reaches the document through StoreStockAreaSelection alone.
 */
#include "screens/stock_area_view.h"

#include <exception>

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/screen_frame.h"
#include "screens/shown_text.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/activity_log.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

// A template's drop-down height includes its open list; closed, the box is
// one line of its 16-pixel font high.
constexpr int kClosedListHeight = 24;

} // namespace

const DialogTemplate& CStockAreaView::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    static const DialogTemplate kTemplate{
        262,
        136,
        152,
        {
            {kTitleLabel, TitleLabel, "<Select Stockroom Area>", {0, 0, 135, 12}, kCentre},
            // Each caption stands above its list, so a long stockroom name and
            // a long caption both fit the screen's width.
            {kStockroomLabel, Label, "Stockroom", {1, 13, 133, 9}, kNone, kBold14},
            {kStockroomList, ComboBox, "", {1, 22, 133, 60}, kVScroll, kBold16},
            {kAreaLabel, Label, "Area Code", {1, 37, 133, 9}, kNone, kBold14},
            {kAreaList, ComboBox, "", {1, 46, 133, 60}, kVScroll, kBold16},
            {kStartPickingButton, PushButton, "Start Picking", {19, 62, 94, 20}},
            {kStockCountButton, PushButton, "Stock Count", {19, 84, 94, 20}},
            {kMoveStockButton, PushButton, "Move Stock", {19, 106, 94, 20}},
            {kBackButton, IconButton, "", {4, 129, 24, 20}},
            {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

CStockAreaView::CStockAreaView(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent) {
    // At the template's height of 60 units the closed stockroom box, which starts at 22, would
    // cover the area caption at 37 and the area list at 46.
    for (QComboBox* list : {StockroomList(), AreaList()}) {
        list->resize(list->width(), kClosedListHeight);
    }
    connect(StockroomList(), &QComboBox::currentIndexChanged, this, [this] { FillAreaList(); });
    // The inner lambda holds its own copy of the command number, because it runs long after this
    // constructor has returned.
    const auto send = [this](unsigned command) {
        return [this, command] { Frame().SendCommand(command); };
    };
    SetButtonCommands({
        {kBackButton, send(NavigationCommand::kBack)},
        {kStartPickingButton, send(NavigationCommand::kStartPicking)},
        {kStockCountButton, send(NavigationCommand::kStockCount)},
        {kMoveStockButton, send(NavigationCommand::kMoveStock)},
    });
}

QComboBox* CStockAreaView::StockroomList() const {
    return ControlAs<QComboBox>(kStockroomList);
}

QComboBox* CStockAreaView::AreaList() const {
    return ControlAs<QComboBox>(kAreaList);
}

void CStockAreaView::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    SetCaptions({{kTitleLabel, "lblStockRoomArea"},
                 {kStockroomLabel, "lblStockRoom"},
                 {kAreaLabel, "lblAreaCode"},
                 {kStartPickingButton, "lblStartPicking"},
                 {kStockCountButton, "lblStockCount"},
                 {kMoveStockButton, "lblMoveStock"}});

    LayoutBottomBar({{kBackButton, Icons::kBack}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    // With USLA at 0 the operator gets no area choice. The hidden list is still filled below, but
    // StoreStockAreaSelection does not read it.
    if (doc.settings && doc.settings->USLA == 0) {
        Control(kAreaLabel)->hide();
        AreaList()->hide();
    }
    if (doc.settings) {
        FillStockroomList();
        FillAreaList();
    }
    // Also reached without a settings record, since the list is then still empty. Disabling the
    // buttons stops the keys as well: StartPickingIfEnabled looks at the button's state.
    if (StockroomList()->count() == 0) {
        for (const int id : {kStartPickingButton, kStockCountButton, kMoveStockButton}) {
            Control(id)->setEnabled(false);
        }
    }
}

// Needs doc.settings to be set; the caller checks it. Rows are added in record order without
// skipping any, because the row number is later used as the index into Stockrooms.
void CStockAreaView::FillStockroomList() {
    CHarvoDoc& doc = Document();
    QComboBox& list = *StockroomList();
    // The area list is filled once, after the selection is made.
    const QSignalBlocker quiet(&list);
    try {
        list.clear();
        // An id of -1 means nothing was chosen yet, so the device's default stockroom is taken.
        // With SRID 7 and stockrooms 4, 7 and 9, row 1 is selected; an id that is not in the list
        // leaves row 0.
        const std::int64_t wanted =
            doc.selectedStockroomId == -1 ? doc.settings->SRID : doc.selectedStockroomId;
        int selected = 0;
        const std::vector<Stockroom>& stockrooms = doc.settings->Stockrooms;
        for (std::size_t i = 0; i < stockrooms.size(); ++i) {
            list.addItem(ShownText(stockrooms[i].PDD));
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

// Rebuilds the area list and m_shownAreas together, so that row n of the one is always element n
// of the other. An early return leaves both empty.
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
    // A stockroom with PLPA at 0 gets an empty, disabled list, and the disabled state tells
    // StoreStockAreaSelection to leave the area code alone. The next stockroom with another value
    // enables the list again.
    if (stockroom.PLPA == 0) {
        list.setEnabled(false);
        return;
    }
    list.setEnabled(true);
    int selected = 0;
    // The area chosen before, or else the device's default area when this is
    // its default stockroom.
    std::string wanted = doc.selectedAreaCode;
    // Example: nothing chosen yet ("-1"), default stockroom 7, default area "B2". In stockroom 7
    // with areas "A1" and "B2" row 1 is selected; in stockroom 9 the wanted code stays "-1" and
    // row 0 is selected.
    if (wanted == "-1" && stockroom.SRIDS == doc.settings->SRID) {
        wanted = doc.settings->AREA;
    }
    for (const StockRoomArea& area : doc.settings->StockRoomAreas) {
        if (area.SRIDS != stockroom.SRIDS) {
            continue;
        }
        if (wanted != "-1" && !wanted.empty() && area.ARCD == wanted) {
            // The size before the push is the row this area is about to get. Areas of other
            // stockrooms were skipped, so the position in StockRoomAreas would be the wrong
            // number.
            selected = static_cast<int>(m_shownAreas.size());
        }
        list.addItem(ShownText(area.ARCD));
        // The pointer refers to the record inside doc.settings, so the list must be refilled
        // before it is used with a new settings record. The full ARCD is read from there, as the
        // shown text may be cut.
        m_shownAreas.push_back(&area);
    }
    list.setCurrentIndex(list.count() > 0 ? selected : -1);
}

void CStockAreaView::StoreStockAreaSelection() {
    CHarvoDoc& doc = Document();
    if (!doc.settings) {
        return;
    }
    // Without a valid row the stockroom chosen earlier stays in the document.
    const int stockroom = StockroomList()->currentIndex();
    if (StockroomList()->count() > 0 && stockroom >= 0 &&
        stockroom < static_cast<int>(doc.settings->Stockrooms.size())) {
        doc.selectedStockroomId =
            doc.settings->Stockrooms[static_cast<std::size_t>(stockroom)].SRIDS;
    }
    // A hidden or disabled area list is not read: the field keeps what it held.
    QComboBox& areas = *AreaList();
    // isHidden is true only for a list hidden itself, not for one whose screen is merely not on
    // display, so the choice can be stored while the screen is out of sight.
    if (areas.isHidden() || !areas.isEnabled()) {
        return;
    }
    const int area = areas.currentIndex();
    if (areas.count() > 0 && area >= 0 && area < static_cast<int>(m_shownAreas.size())) {
        doc.selectedAreaCode = m_shownAreas[static_cast<std::size_t>(area)]->ARCD;
    } else {
        // An empty list that is in use clears an older area code, which could belong to another
        // stockroom.
        doc.selectedAreaCode = "-1";
    }
}

// The keys call OnCommand directly instead of clicking the button, so the enabled state has to be
// checked here.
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

// Enter starts picking whichever control has the focus, and counts as handled even when the button
// is disabled.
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

} // namespace harvo
