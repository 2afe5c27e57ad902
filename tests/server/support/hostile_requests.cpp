/*
 * Builds raw HTTP requests as byte strings and pairs them with the status and body text a test
 * expects back. The framing helpers turn a body into a whole request, with a Content-Length or in
 * chunks, while the XML helpers make or alter the body that goes into it. HostileRequests joins
 * both around a working move request and its envelope handed in by the caller, so many cases
 * differ from a good message in one chosen spot. Nothing is sent here and no state is kept: the
 * result is a table that the caller plays against the service.
 */
#include "hostile_requests.h"

#include <cstdio>

#include "client_requests.h"
#include "wire/xml_escape.h"

namespace harvo::server::testing {

// Content-Length is computed from `body`, so the framing is right whatever the body holds;
// Post("") declares 0. `extraHeaders` is pasted in just before Content-Length and must be empty or
// consist of whole fields that end in CRLF, or the two would run together. An argument given here
// replaces the default empty SOAPAction field instead of adding to it.
std::string Post(std::string_view body, std::string_view extraHeaders) {
    return "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=ISO-8859-1\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

std::string Chunked(std::string_view body) {
    // There is no Content-Length, so the receiver learns the size only by adding up chunks as they
    // arrive. HTTP/1.1 keeps connections open by default, hence the explicit close.
    std::string text = "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.1\r\nHost: "
                       "127.0.0.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    constexpr std::size_t kChunk = 4096;
    // substr shortens the last part to what is left: a body of 5000 bytes goes out as chunks of
    // 4096 (size line "1000") and 904 ("388"). The loop never writes a chunk of size zero, which
    // would end the body early; an empty body skips it altogether.
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::string_view part = body.substr(at, kChunk);
        // A size is at most 4096 here, so the longest text is "1000" with its line end and the
        // terminating null, 7 bytes.
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        text += size;
        text += part;
        text += "\r\n";
    }
    // The chunk of size zero ends the body, and the empty line after it closes a trailer without
    // fields.
    return text + "0\r\n\r\n";
}

// A chunked POST of `body` in chunks of `chunk` bytes, each chunk line with
// `extension` after its size, and `trailer` (whole fields with their line
// ends) after the last chunk.
std::string ChunkedWith(std::string_view body, std::string_view extension, std::string_view trailer,
                        std::size_t chunk, std::string_view coding) {
    // `coding` goes into the field as given, but the body is not encoded to match: with "gzip,
    // chunked" it is still plain text in chunks. Such a case is about how the service judges the
    // field, not the data.
    std::string text = "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.1\r\nHost: "
                       "127.0.0.1\r\nTransfer-Encoding: " +
                       std::string(coding) + "\r\nConnection: close\r\n\r\n";
    // `chunk` must not be zero, or a body that is not empty would keep the loop going for good.
    // Passing body.size() puts everything in one chunk, so the extension occurs once. With chunks
    // of 64 bytes and an extension of 63, sixteen chunks carry 1008 extension bytes and the
    // seventeenth brings them to 1071, past 1 KiB; that takes a body of more than 1024 bytes.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view part = body.substr(at, chunk);
        // Holds up to 15 hex digits and the terminating null. The extension is appended to the
        // string on its own because it can be as long as 1 MiB.
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        text += size;
        // The extension brings its own leading ";", and an empty one leaves a plain size line.
        text += extension;
        text += "\r\n";
        text += part;
        text += "\r\n";
    }
    // The last chunk carries no extension. An empty trailer gives the same ending as Chunked; any
    // other must end in CRLF, so that the final line end here forms the empty line that closes the
    // message.
    return text + "0\r\n" + std::string(trailer) + "\r\n";
}

// `valueBytes` counts the value alone: for the first field, the name, colon, space and line end
// add 8 bytes, so Fields(1, 65533) is 65,541 bytes long. The running number keeps the names
// distinct, so no field repeats another. A count of 0 gives an empty string, and `valueBytes` of 0
// gives fields with empty values.
std::string Fields(std::size_t count, std::size_t valueBytes) {
    std::string fields;
    for (std::size_t i = 0; i < count; ++i) {
        fields += "X-T" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    }
    return fields;
}

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    // Without a match the text comes back unchanged and nothing reports it. A case built on a
    // pattern that no longer occurs would then send the good message, so the patterns must follow
    // the exact text the request builders write.
    const std::size_t at = text.find(from);
    if (at != std::string::npos) {
        // The inserted text is not searched again, so `to` may contain `from`. The deep nesting
        // case relies on this when it puts elements in front of "</soap:Body>".
        text.replace(at, from.size(), to);
    }
    return text;
}

// Opens all elements before closing them: a depth of 2 gives "<a><a></a></a>", and 0 gives
// nothing. The result is well formed, which leaves depth as its one unusual trait. A level costs 7
// bytes, so 5000 levels take 35,000.
std::string Nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// `inside` is pasted in as markup without escaping, so callers bring their own Body element and
// escape the documents they put into it. The soap prefix is declared here and may be used inside;
// the prefix of the operation must be declared by the caller.
std::string EnvelopeAround(std::string_view inside) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           std::string(inside) + "</soap:Envelope>";
}

// The two texts must contain the fragments searched for below, such as "<soap:Envelope" and
// "<HarvoMoveStockRequest". Where a find feeds substr, a missing fragment throws
// std::out_of_range; where Replaced is used, the case quietly loses its change. The entries own
// their bytes and otherwise point to string literals, so the result may outlive the arguments.
std::vector<HostileRequest> HostileRequests(std::size_t maxBody, std::string_view moveText,
                                            std::string_view envelopeText) {
    const std::string move(moveText);
    const std::string moveEnvelope(envelopeText);
    // Passed to Post as extra headers, these 3000 small fields come to 31,890 bytes. Both their
    // number and their total size are far beyond an ordinary request.
    std::string manyHeaders;
    for (int i = 0; i < 3000; ++i) {
        manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    }
    // One byte over is the smallest size the limit has to refuse. It is sent with a
    // Content-Length, which gives the size away before the body, and in chunks, where it shows
    // only while reading.
    const std::string oversized(maxBody + 1, ' ');
    // A DOCTYPE must stand between the XML declaration and the root element, so the envelope is
    // cut at its root and given a new start. The entity is declared without a reference to it
    // being added, so the declaration itself has to cause the refusal.
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY big \"" +
                                std::string(100, 'x') + "\">]>" +
                                moveEnvelope.substr(moveEnvelope.find("<soap:Envelope"));
    // The same idea one level down, in the request document that String_2 carries. The envelope
    // around it is in order, so the expected answer is 200 with HRVO001 in the body, not a fault.
    const std::string innerDoctype =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                     move.substr(move.find("<HarvoMoveStockRequest")));
    // Here the depth is in the request document. The expected answer therefore differs from that
    // for the 5000 levels placed directly in the Body, which is 500 with a fault.
    const std::string innerNested =
        Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                 RequestDocument("HarvoMoveStockRequest", Nested(2000)));
    // Uses the prefix ns0 but binds it to urn:OTHER instead of urn:ZEV, so a service that looked
    // at the prefix alone would let it through. Both documents are escaped because they travel as
    // text; as plain markup they would become child elements and change what the case is about.
    const std::string wrongNamespace = EnvelopeAround(
        "<soap:Body><ns0:processRequest xmlns:ns0=\"urn:OTHER\"><String_1>" +
        EscapeXmlText(ServiceHeader("HARVOMOVESTOCK", Device{})) + "</String_1><String_2>" +
        EscapeXmlText(move) + "</String_2></ns0:processRequest></soap:Body>");
    const std::string soap12 =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">" +
        moveEnvelope.substr(moveEnvelope.find("<soap:Body>"));
    // An empty marker leaves the status as the whole expectation. The entry that declares 100
    // bytes more than it sends needs HalfClose: with the sending side left open, the server could
    // not tell a short body from a slow one. When adding an entry, choose a marker as it appears
    // in the raw answer, where an inner document is escaped, as in "&gt;1&lt;/Code&gt;".
    return {
        {"empty body (the probe)", Post(""), 500, "env:Fault"},
        {"not XML", Post("hello"), 500, "env:Fault"},
        {"XML but no envelope", Post("<a/>"), 500, "env:Fault"},
        {"envelope without Body", Post(EnvelopeAround("")), 500, "env:Fault"},
        {"SOAP 1.2 envelope", Post(soap12), 500, "env:Fault"},
        {"operation in another namespace", Post(wrongNamespace), 500, "env:Fault"},
        {"String_2 missing",
         Post(EnvelopeAround("<soap:Body><p:processRequest xmlns:p=\"urn:ZEV\"><String_1>" +
                             EscapeXmlText(ServiceHeader("HARVOMOVESTOCK", Device{})) +
                             "</String_1></p:processRequest></soap:Body>")),
         500, "env:Fault"},
        {"unknown function", Post(Envelope(ServiceHeader("HARVOFOO", Device{}), move)), 500,
         "env:Fault"},
        {"String_1 not XML", Post(Envelope("header", move)), 500, "env:Fault"},
        {"String_2 not XML", Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), "not < xml")),
         200, "HRVO001"},
        {"String_2 of another function",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}), CountLineBody(5087, 2))), 200,
         "HRVO001"},
        {"body over the limit", Post(oversized), 413, ""},
        {"chunked body over the limit", Chunked(oversized), 413, ""},
        {"Content-Length larger than the body",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size() + 100) + "\r\n\r\n" + moveEnvelope,
         400, "", HttpClient::AfterSending::HalfClose},
        {"Content-Length smaller than the body",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: 100\r\n\r\n" + moveEnvelope, 500,
         "env:Fault"},
        {"doubled Content-Length",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + "\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + "\r\n\r\n" + moveEnvelope,
         400, ""},
        {"thousands of headers", Post(moveEnvelope, manyHeaders), 431, ""},
        {"deep nesting in the envelope",
         Post(EnvelopeAround("<soap:Body>" + Nested(5000) + "</soap:Body>")), 500, "env:Fault"},
        {"deep nesting in the request", Post(innerNested), 200, "HRVO001"},
        {"DOCTYPE with entities", Post(doctype), 500, "env:Fault"},
        {"DOCTYPE in the request", Post(innerDoctype), 200, "HRVO001"},
        {"SOAPAction naming another operation",
         Post(moveEnvelope, "SOAPAction: \"urn:ZEV#deleteEverything\"\r\n"), 500, "env:Fault"},
        {"GET of another path", "GET /etc/passwd HTTP/1.0\r\n\r\n", 404, ""},
        {"PUT on the endpoint", "PUT /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
         405, ""},
        {"not HTTP", "\x16\x03\x01 hello\r\n\r\n", 400, ""},
        // A trailer field the parser's storage cannot hold once threw out of
        // the parser and ended the process.
        {"trailer field of 65,533 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65533)), 431, ""},
        {"trailer field of 65,534 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65534)), 431, ""},
        {"trailer field of 65,535 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 65535)), 431, ""},
        {"trailer field of 200,000 bytes", ChunkedWith(moveEnvelope, "", Fields(1, 200000)), 431,
         ""},
        {"trailer of 4 KiB and a byte",
         ChunkedWith(moveEnvelope, "", "X-T: " + std::string(4085, 'v') + "\r\n"), 431, ""},
        {"17 trailer fields", ChunkedWith(moveEnvelope, "", Fields(17, 1)), 431, ""},
        {"20,000 trailer fields", ChunkedWith(moveEnvelope, "", Fields(20000, 0)), 431, ""},
        {"a chunk extension of 1 KiB and a byte",
         ChunkedWith(moveEnvelope, ";" + std::string(1024, 'e'), "", moveEnvelope.size()), 400, ""},
        {"a chunk extension of 1 MiB",
         ChunkedWith(moveEnvelope, ";" + std::string(1024 * 1024, 'e'), "", moveEnvelope.size()),
         400, ""},
        {"chunk extensions over 1 KiB in all",
         ChunkedWith(moveEnvelope, ";e=" + std::string(60, 'x'), "", 64), 400, ""},
        {"gzip, chunked", ChunkedWith(moveEnvelope, "", "", 4096, "gzip, chunked"), 501, ""},
        {"chunked, chunked", ChunkedWith(moveEnvelope, "", "", 4096, "chunked, chunked"), 400, ""},
        {"Content-Length n, n in one field",
         "POST /x/ZEVGenericWebService HTTP/1.0\r\nContent-Length: " +
             std::to_string(moveEnvelope.size()) + ", " + std::to_string(moveEnvelope.size()) +
             "\r\n\r\n" + moveEnvelope,
         400, ""},
        // The scan before parsing once ended a processing instruction at its
        // first ">" and took "<!--" for a comment up to the end.
        {"deep nesting behind a processing instruction",
         Post("<?pi > <!-- ?>" + Replaced(moveEnvelope.substr(moveEnvelope.find("<soap:Envelope")),
                                          "</soap:Body>", Nested(5000) + "</soap:Body>")),
         500, "env:Fault"},
        {"deep nesting behind a processing instruction in the request",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                       Replaced(move, "<MobileDevice_ID",
                                "<?pi > <!-- ?>" + Nested(2000) + "<MobileDevice_ID"))),
         200, "HRVO001"},
        // XML allows one declaration of a prefix per element and one root.
        {"a namespace declared twice on the envelope",
         Post(Replaced(moveEnvelope, "xmlns:ns0=\"urn:ZEV\"",
                       "xmlns:ns0=\"urn:ZEV\" xmlns:ns0=\"urn:OTHER\"")),
         500, "env:Fault"},
        {"a second root after the envelope", Post(moveEnvelope + "<soap:Envelope/>"), 500,
         "env:Fault"},
        {"a namespace declared twice in the request",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                       Replaced(move, "<HarvoMoveStockRequest",
                                "<HarvoMoveStockRequest xmlns:a=\"x\" xmlns:a=\"y\""))),
         200, "HRVO001"},
        // A NUL cut codes short: these authenticated as DEMO/HH01.
        {"&#0; in the plant code",
         Post(Envelope(
             Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">DEMO<", ">DEMO&#0;XYZ<"), move)),
         500, "env:Fault"},
        {"&#0; in the device code",
         Post(Envelope(
             Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">HH01<", ">HH01&#0;anything<"),
             move)),
         500, "env:Fault"},
        {"&#x0; in the envelope's device code",
         Post(Replaced(moveEnvelope, "HH01&lt;", "HH01&#x0;X&lt;")), 500, "env:Fault"},
        {"&#1; in the plant code",
         Post(Envelope(Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">DEMO<", ">DEMO&#1;<"),
                       move)),
         500, "env:Fault"},
        {"a tab in the device code",
         Post(Envelope(Replaced(ServiceHeader("HARVOMOVESTOCK", Device{}), ">HH01<", ">HH01&#9;<"),
                       move)),
         200, "&gt;1&lt;/Code&gt;"},
        {"a unique item code of more than 64 characters",
         Post(Envelope(ServiceHeader("HARVOUNIQUESTOCKITEM", Device{}),
                       UniqueItemBody(5087, 1, 1, std::string(70, '0') + "100001", 0))),
         200, "HRVO020"},
        {"a raw control character in the request",
         Post(Envelope(ServiceHeader("HARVOMOVESTOCK", Device{}),
                       Replaced(move, "<MobileDevice_ID", "<x>\x01</x><MobileDevice_ID"))),
         500, "env:Fault"},
        {"&#0; in the area code",
         Post(Envelope(ServiceHeader("HARVOPICKLIST", Device{}),
                       Replaced(PickListBody(5087, 1, "A"), ">A<", ">A&#0;B<"))),
         200, "HRVO001"},
        {"&#0; in the location code",
         Post(Envelope(
             ServiceHeader("HARVOSTOCKROOMLOCATION", Device{}),
             Replaced(LocationBody(5087, 1, "A", "A-01-02", -1), ">A-01-02<", ">A-01-02&#0;X<"))),
         200, "HRVO001"},
        {"&#0; in the unique item code",
         Post(Envelope(
             ServiceHeader("HARVOUNIQUESTOCKITEM", Device{}),
             Replaced(UniqueItemBody(5087, 1, 1, "100001", 1), ">100001<", ">100001&#0;9<"))),
         200, "HRVO001"},
        {"&#0; in the settings' plant code",
         Post(Envelope(ServiceHeader("HARVOSETTINGS", Device{}),
                       Replaced(SettingsBody("DEMO", "HH01"), ">DEMO<", ">DEMO&#0;X<"))),
         200, "HRVO001"},
    };
}

} // namespace harvo::server::testing
