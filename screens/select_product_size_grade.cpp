#include "screens/select_product_size_grade.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QHeaderView>
#include <QTreeWidget>

#include "controls/icon_button.h"
#include "controls/style_presets.h"
#include "controls/styleable.h"
#include "screens/screen_frame.h"
#include "screens/shown_text.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/navigation_command.h"
#include "storage/conversions.h"
#include "storage/translation_table.h"

namespace harvo {

namespace {

// The columns: header key, share of the usable width, right-aligned.
struct Column {
    const char* headerKey;
    double share;
    bool right;
};

constexpr Column kColumns[] = {
    {"lblProd", 0.35, false},
    {"lblSize", 0.25, false},
    {"lblGrade", 0.25, false},
    {"lblQty", 0.25, true},
};

// The list's frame and its vertical scroll bar take this much of its width.
constexpr int kListChrome = 13;

std::string RelatedToText(const MoveItemLine& item, const TranslationTable& language) {
    const std::string number = FormatInteger(item.CNO);
    return number == "0" ? Translate(language, "lblGeneralStock") : number;
}

const std::vector<MoveItemLine>* StockedLines(const CHarvoDoc& doc) {
    return doc.stockedItems ? &doc.stockedItems->MoveItemLines : nullptr;
}

} // namespace

const DialogTemplate& CSelectProductSizeGrade::Template() {
    using namespace ControlStyle;
    using enum ControlKind;
    using namespace TemplateFonts;
    static const DialogTemplate kTemplate{
        326,
        136,
        152,
        {
            {kTitleLabel, TitleLabel, "<Select Product/Size/Grade>", {0, 0, 135, 12}, kCentre},
            {kList, ReportList, "", {0, 15, 135, 77}, kBorder},
            {kProductCode, Label, "<Product Code>", {0, 96, 132, 13}, kNone, kBold14},
            {kRelatedToCaption, Label, "Related to", {3, 109, 39, 13}, kNone, kNormal14},
            {kRelatedTo, Label, "<Customer no>", {45, 109, 90, 13}, kNone, kBold14},
            {kBackButton, IconButton, "", {4, 129, 24, 20}},
            {kStartButton, IconButton, "", {32, 129, 24, 20}},
            {kStatusStrip, StatusLabel, "Static", {116, 139, 19, 8}, kBorder},
        }};
    return kTemplate;
}

CSelectProductSizeGrade::CSelectProductSizeGrade(IScreenFrame& frame, QWidget* parent)
    : CFormView(frame, Template(), parent) {
    connect(List(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (current != nullptr) {
                    OnCurrentRowChanged(List()->indexOfTopLevelItem(current));
                }
            });
    // A tap on the row already chosen chooses it again, as after a start that
    // found nothing to move had cleared the choice.
    connect(List(), &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) {
        OnCurrentRowChanged(List()->indexOfTopLevelItem(item));
    });
    SetButtonCommands({
        {kBackButton, [this] { Frame().SendCommand(NavigationCommand::kSelectProductBack); }},
        {kStartButton, [this] { Frame().SendCommand(NavigationCommand::kSelectProductStart); }},
    });
}

QTreeWidget* CSelectProductSizeGrade::List() const {
    return ControlAs<QTreeWidget>(kList);
}

void CSelectProductSizeGrade::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(kProductCode, m_productCode);
    exchange.Text(kRelatedTo, m_relatedTo);
}

void CSelectProductSizeGrade::OnInitialUpdate() {
    CHarvoDoc& doc = Document();
    SetCaptions({{kTitleLabel, "lblProductSizeGrade"}, {kRelatedToCaption, "lblRelatedTo"}});

    LayoutBottomBar({{kBackButton, Icons::kBack}, {kStartButton, Icons::kStart}});
    ApplyTitleStyle(*StyledControl(kTitleLabel));

    CreateColumns();
    FillRows();

    QTreeWidget& list = *List();
    const int rows = list.topLevelItemCount();
    if (rows > 0) {
        // A row remembered from a longer list of an earlier location is no row
        // of this one.
        if (doc.selectedItemIndex < 0 || doc.selectedItemIndex >= rows) {
            doc.selectedItemIndex = 0;
        }
        QTreeWidgetItem* chosen = list.topLevelItem(doc.selectedItemIndex);
        m_filling = true;
        list.setCurrentItem(chosen);
        m_filling = false;
        list.scrollToItem(chosen);
        ShowChosenRow();
    } else {
        doc.selectedItemIndex = -1;
    }
    UpdateData(DataDirection::ToControls);
    list.setFocus(Qt::OtherFocusReason);
}

void CSelectProductSizeGrade::CreateColumns() {
    const TranslationTable& language = Document().language;
    QTreeWidget& list = *List();
    list.clear();
    list.setColumnCount(0);
    list.setColumnCount(static_cast<int>(std::size(kColumns)));
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    // The widths are the list's own; a stretched last column would change them.
    list.header()->setStretchLastSection(false);

    const int usable = list.width() - kListChrome;
    auto* header = new QTreeWidgetItem;
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        const Column& column = kColumns[i];
        header->setText(i, ShownText(Translate(language, column.headerKey)));
        header->setTextAlignment(i, column.right ? Qt::AlignRight | Qt::AlignVCenter
                                                 : Qt::AlignLeft | Qt::AlignVCenter);
    }
    list.setHeaderItem(header);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        list.setColumnWidth(i, static_cast<int>(usable * kColumns[i].share));
    }
}

void CSelectProductSizeGrade::FitColumns() {
    // Size, grade and quantity take what their headings and cells need, so a
    // quantity is never cut; the product takes the rest.
    QTreeWidget& list = *List();
    int rest = list.width() - kListChrome;
    for (int i = 1; i < static_cast<int>(std::size(kColumns)); ++i) {
        list.resizeColumnToContents(i);
        rest -= list.columnWidth(i);
    }
    list.setColumnWidth(0, std::max(rest, 0));
}

void CSelectProductSizeGrade::FillRows() {
    const std::vector<MoveItemLine>* lines = StockedLines(Document());
    if (lines == nullptr) {
        return;
    }
    QTreeWidget& list = *List();
    m_filling = true;
    for (const MoveItemLine& line : *lines) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, ShownText(line.PCD));
        row->setText(1, ShownText(line.SC));
        row->setText(2, ShownText(line.GC));
        // What stands at the location: the pieces and the unique items
        // present. Missing unique items (QUM) are not there to move. Summed
        // wide, so no counts the server sends can overflow.
        const std::int64_t pieces = std::int64_t{line.QUN} + std::int64_t{line.QNU};
        row->setText(3, ShownText(FormatInteger(pieces)));
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        list.addTopLevelItem(row);
    }
    m_filling = false;
    FitColumns();
}

void CSelectProductSizeGrade::ShowChosenRow() {
    CHarvoDoc& doc = Document();
    const std::vector<MoveItemLine>* lines = StockedLines(doc);
    const int rows = List()->topLevelItemCount();
    if (lines == nullptr || rows == 0 || doc.selectedItemIndex < 0 ||
        doc.selectedItemIndex >= rows ||
        static_cast<std::size_t>(doc.selectedItemIndex) >= lines->size()) {
        return;
    }
    const MoveItemLine& item = (*lines)[static_cast<std::size_t>(doc.selectedItemIndex)];
    doc.selectedMoveItem = item;
    doc.stockReservationPerGradeId = item.SRG;
    m_productCode = item.PC;
    m_relatedTo = RelatedToText(item, doc.language);
}

// Whatever moves the list's current row (a tap, the arrow keys, Page Up or
// Down, Home, End) makes that row the chosen one, so the row shown selected is
// always the one that moves.
void CSelectProductSizeGrade::OnCurrentRowChanged(int row) {
    if (m_filling || row < 0) {
        return;
    }
    Document().selectedItemIndex = row;
    ShowChosenRow();
    UpdateData(DataDirection::ToControls);
}

bool CSelectProductSizeGrade::OnArrowKey(int key, int focusedId) {
    if (focusedId != kList || (key != Qt::Key_Up && key != Qt::Key_Down)) {
        return false;
    }
    QTreeWidget& list = *List();
    QTreeWidgetItem* current = list.currentItem();
    if (current != nullptr) {
        int row = list.indexOfTopLevelItem(current);
        if (key == Qt::Key_Up && row > 0) {
            --row;
        } else if (key == Qt::Key_Down && row < list.topLevelItemCount() - 1) {
            ++row;
        }
        Document().selectedItemIndex = row;
    }
    ShowChosenRow();
    UpdateData(DataDirection::ToControls);
    // The list moves its own selection to the same row.
    return false;
}

} // namespace harvo
