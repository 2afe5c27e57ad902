#pragma once

#include <string>
#include <string_view>

namespace harvo {

// Conversions between the UTF-8 text the core holds and the 8-bit forms the
// device files and the request bodies use. None of them throws or fails:
// malformed UTF-8 input is replaced, never passed on.

// UTF-8 to the device's 8-bit files. A character Windows-1252 cannot hold, and
// every malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the control characters of the same
// value, as the handheld reads them, so reading and writing a file keeps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// The bytes of a device text file the program only reads, as UTF-8. A file
// that starts with the UTF-8 byte order mark is UTF-8 (the mark is dropped,
// and malformed sequences become U+FFFD as ValidUtf8 makes them): that is how
// a translation file holds letters Windows-1252 lacks, such as the Polish
// ones. Every other file is Windows-1252, as the handheld wrote them; none of
// those starts with the mark's three bytes,
// so each reads as before.
std::string DeviceTextToUtf8(std::string_view bytes);

// True when Windows-1252 holds every character of the text, so it survives
// the settings file unchanged.
bool FitsWindows1252(std::string_view utf8);

// UTF-8 to ISO-8859-1 for request bodies. A character outside ISO-8859-1 is
// written as a decimal numeric character reference ("&#8364;") so nothing is
// lost; a malformed UTF-8 sequence becomes the reference of U+FFFD.
std::string Utf8ToLatin1(std::string_view utf8);

} // namespace harvo
