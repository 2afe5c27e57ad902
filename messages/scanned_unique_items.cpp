/*
 * Appends the accepted items to a body that the caller has begun and will finish; an empty list
 * adds nothing, just like a null one.
 */
#include "messages/scanned_unique_items.h"

#include "messages/request_body_writer.h"
#include "shell/document/unique_item_list.h"

namespace harvo {

void WriteScannedUniqueItems(RequestBodyWriter& body, const UniqueItemList* items) {
    if (items == nullptr) {
        return;
    }
    for (const UniqueItemLine& item : items->UniqueItemLines) {
        body.Raw("<ScannedUniqueItems xmlns=\"\">");
        body.NumberElement("UID", item.UID);
        body.Raw("</ScannedUniqueItems>");
    }
}

} // namespace harvo
