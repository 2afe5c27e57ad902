/*
 * Supplies the product labels that several screens share. A screen puts the rows from Controls
 * into its template, then calls ShowCaptions for the fixed texts, and SetTexts before Exchange for
 * the changing ones. Controls is static and takes its own Lines value, which must match the one
 * given to the constructor, since that one decides which labels the other methods touch.
 */
#include "screens/product_block.h"

#include "screens/data_exchange.h"
#include "screens/form_view.h"
#include "storage/translation_table.h"

namespace harvo {

std::vector<ControlTemplate> ProductBlock::Controls(const Places& places, Lines lines) {
    using namespace TemplateFonts;
    using enum ControlKind;
    constexpr unsigned kNone = ControlStyle::kNone;
    std::vector<ControlTemplate> controls{
        {kProductCode, Label, "<Product Code>", places.productCode, kNone, kBold14},
        {kDescription, Label, "<Product Description>", places.description, kNone, kBold14},
        {kSizeCaption, Label, "Size", places.sizeCaption, kNone, kNormal14},
        {kSize, Label, "<Size description>", places.size, kNone, kBold14},
        {kGradeCaption, Label, "Grade", places.gradeCaption, kNone, kNormal14},
        {kGrade, Label, "<Grade Code Description>", places.grade, kNone, kBold14},
    };
    // Without these rows the two related-to places are not read, so a screen may leave them unset.
    if (lines == Lines::WithRelatedTo) {
        controls.push_back(
            {kRelatedToCaption, Label, "Related to", places.relatedToCaption, kNone, kNormal14});
        controls.push_back({kRelatedTo, Label, "<CustomerNo>", places.relatedTo, kNone, kBold14});
    }
    return controls;
}

void ProductBlock::ShowCaptions(CFormView& view, const TranslationTable& language) const {
    view.SetControlText(kSizeCaption, Translate(language, "lblSize"));
    view.SetControlText(kGradeCaption, Translate(language, "lblGrade"));
    // The caption exists only if the template was built with the related-to rows.
    if (m_lines == Lines::WithRelatedTo) {
        view.SetControlText(kRelatedToCaption, Translate(language, "lblRelatedTo"));
    }
}

void ProductBlock::Exchange(CDataExchange& exchange) {
    exchange.Text(kProductCode, m_texts.productCode);
    exchange.Text(kDescription, m_texts.productDescription);
    exchange.Text(kSize, m_texts.size);
    exchange.Text(kGrade, m_texts.grade);
    // Skipped for the same reason as the caption: a screen without the rows has no such label to
    // exchange with.
    if (m_lines == Lines::WithRelatedTo) {
        exchange.Text(kRelatedTo, m_texts.relatedTo);
    }
}

} // namespace harvo
