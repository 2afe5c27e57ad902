#pragma once

namespace harvo {

class RequestBodyWriter;
struct UniqueItemList;

// One ScannedUniqueItems wrapper holding one UID per accepted item, in the
// order the items were accepted; nothing when there is no list.
void WriteScannedUniqueItems(RequestBodyWriter& body, const UniqueItemList* items);

} // namespace harvo
