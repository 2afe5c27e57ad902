#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "transport/xml_cursor.h"

namespace harvo {

class CHarvoDoc;

// Helpers the answer readers share. A missing element or attribute is never an
// error: it reads as an empty text or 0, so a reader fills its record from
// whatever the answer holds.

// Attribute and child texts after the second entity decoding the service's
// doubly escaped texts need.
std::string DecodedAttribute(const XmlCursor& element, std::string_view name);
std::string DecodedChildText(const XmlCursor& element, std::string_view name);

std::int64_t AttributeInt64(const XmlCursor& element, std::string_view name);
std::int32_t AttributeInt(const XmlCursor& element, std::string_view name);
std::int64_t ChildInt64(const XmlCursor& element, std::string_view name);
std::int32_t ChildInt(const XmlCursor& element, std::string_view name);

// Calls `visit` for every child element of `parent` in document order. Text,
// comments and other nodes between the elements are not entries of a list and
// are passed over. Each entry is released from the document once visited, so
// a long list does not hold its parsed entries beside its records.
template <class Visit>
void ForEachChildElement(const XmlCursor& parent, Visit&& visit) {
    parent.ReleaseChildElements(visit);
}

// One line in the activity log: the reader's context text, then the error's.
void LogReadError(const CHarvoDoc& doc, std::string_view errorText, std::string_view what);

// Runs `read`; an exception ends the reading there. The error goes to the
// activity log as the reader's context text followed by the error's own text
// and is never shown: the exchange itself succeeded, and what was read before
// the error stays read.
template <class Read>
void ReadGuarded(const CHarvoDoc& doc, std::string_view errorText, Read&& read) {
    try {
        read();
    } catch (const std::exception& error) {
        LogReadError(doc, errorText, error.what());
    }
}

} // namespace harvo
