#pragma once

#include <vector>

#include "screens/dialog_template.h"
#include "screens/stock_line_texts.h"

namespace harvo {

class CDataExchange;
class CFormView;
class TranslationTable;

// The product a count, move or pick screen works on, in the same labels and
// fonts on each: product code and description, size and grade with their
// captions, and on the count and move screens what the stock is related to.
// A screen places the labels in its template and binds the texts in its data
// exchange; the location stays the screen's own.
class ProductBlock final {
public:
    static constexpr int kProductCode = 1171;
    static constexpr int kDescription = 1172;
    static constexpr int kSizeCaption = 1129;
    static constexpr int kSize = 1130;
    static constexpr int kGradeCaption = 1173;
    static constexpr int kGrade = 1132;
    static constexpr int kRelatedToCaption = 1177;
    static constexpr int kRelatedTo = 1174;

    enum class Lines { WithRelatedTo, WithoutRelatedTo };

    // Where a screen puts each label, in dialog units.
    struct Places {
        DialogRect productCode;
        DialogRect description;
        DialogRect sizeCaption;
        DialogRect size;
        DialogRect gradeCaption;
        DialogRect grade;
        DialogRect relatedToCaption;
        DialogRect relatedTo;
    };

    explicit ProductBlock(Lines lines) : m_lines(lines) {}

    // The block's template rows, in their tab and stacking order.
    static std::vector<ControlTemplate> Controls(const Places& places, Lines lines);

    // The fixed captions in the device language.
    void ShowCaptions(CFormView& view, const TranslationTable& language) const;
    // The texts the next data exchange shows; the location is not the block's.
    void SetTexts(const StockLineTexts& texts) { m_texts = texts; }
    void Exchange(CDataExchange& exchange);

private:
    Lines m_lines;
    StockLineTexts m_texts;
};

} // namespace harvo
