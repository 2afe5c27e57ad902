// Writes the seed corpus of request_fuzzer: the requests of the server tests,
// built by the same helpers, as whole connections (several keep-alive requests
// in a row where a job takes several steps) over the test warehouse.
//
//   make_corpus DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client_requests.h"

namespace harvo::server::testing {
namespace {

// One service request before it is wrapped. A call that names no device is sent with Device's
// default values.
struct Call {
    std::string function;
    std::string body;
    Device device = {};
};

// Wraps the call in an envelope under an HTTP/1.0 head. The envelope is built first because
// Content-Length is its size in bytes. HTTP/1.0 ends the connection after one answer unless
// keep-alive is asked for, so a request that others follow needs keepAlive.
std::string Post(const Call& call, bool keepAlive) {
    const std::string envelope = Envelope(ServiceHeader(call.function, call.device), call.body);
    return "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=ISO-8859-1\r\nSOAPAction: \"\"\r\n" +
           std::string(keepAlive ? "Connection: keep-alive\r\n" : "") +
           "Content-Length: " + std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
}

// Sends the envelope as a chunked HTTP/1.1 body. The extension is put straight after each chunk
// size, so it must bring its own semicolon. The trailer is either empty or whole header lines,
// each ending in CRLF. A chunk of zero would keep the loop from advancing.
std::string Chunked(const Call& call, std::string_view extension, std::string_view trailer,
                    std::size_t chunk = 700) {
    const std::string envelope = Envelope(ServiceHeader(call.function, call.device), call.body);
    std::string text = "POST /x/ZEVGenericWebService HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                       "Expect: 100-continue\r\nConnection: close\r\n\r\n";
    for (std::size_t at = 0; at < envelope.size(); at += chunk) {
        const std::string part = envelope.substr(at, chunk);
        char size[16];
        // Chunk sizes are hexadecimal without a prefix: a full chunk of 700 bytes is announced as
        // 2bc, and the last chunk by whatever remains.
        std::snprintf(size, sizeof size, "%zx", part.size());
        text += size + std::string(extension) + "\r\n" + part + "\r\n";
    }
    // The zero chunk ends the data, and the last CRLF ends the trailer section even when it is
    // empty.
    return text + "0\r\n" + std::string(trailer) + "\r\n";
}

// Writes one file per seed, named after the seed; a second Add under the same name replaces the
// first file.
class Corpus final {
public:
    explicit Corpus(std::filesystem::path folder) : m_folder(std::move(folder)) {
        // Creates missing parent folders too and accepts a folder that already exists, so the tool
        // can be run again.
        std::filesystem::create_directories(m_folder);
    }

    // One connection: byte 0 the store call to fail (0: none), byte 1 the
    // piece size (0: all at once), then the bytes.
    void Add(const std::string& name, const std::string& bytes, std::uint8_t fail = 0,
             std::uint8_t piece = 0) {
        // Binary mode keeps the line ends exactly as given; a text stream on Windows would turn
        // each LF into CRLF.
        std::ofstream out(m_folder / name, std::ios::binary);
        out.put(static_cast<char>(fail));
        out.put(static_cast<char>(piece));
        out << bytes;
    }
    // Joins the calls into one connection in the order given. With three calls the first two ask
    // for keep-alive and the last does not.
    void Add(const std::string& name, const std::vector<Call>& calls, std::uint8_t fail = 0,
             std::uint8_t piece = 0) {
        std::string bytes;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            bytes += Post(calls[i], i + 1 < calls.size());
        }
        Add(name, bytes, fail, piece);
    }

private:
    std::filesystem::path m_folder;
};

// The body takes the list and the pick by address, with null for none. Both addresses are of
// values local to this call, which live until the body string is built.
Call PickLineCall(std::int64_t list, std::int64_t sequence, std::int64_t location,
                  std::int64_t quantity) {
    const Picked picked{sequence, location, quantity};
    return {"HARVOPICKLINEANDQUANTITY", PickLineBody(5087, &list, &picked)};
}

// Each Add below makes one file. The calls of a list go down the connection in that order, so
// moving one changes what the later ones meet.
void Write(Corpus& corpus) {
    const std::int64_t list1 = 1;
    const std::int64_t list2 = 2;
    const Call settings{"HARVOSETTINGS", SettingsBody("DEMO", "HH01")};
    const Call takeList{"HARVOPICKLIST", PickListBody(5087, 1, "A")};
    const Call firstLine{"HARVOPICKLINEANDQUANTITY", PickLineBody(5087, &list1, nullptr)};
    corpus.Add("settings", {settings});
    corpus.Add("settings-other-plant",
               {{"HARVOSETTINGS", SettingsBody("OTHER", "OT01"), Device{"OTHER", "OT01", 6001}}});
    corpus.Add("settings-unknown-device",
               {{"HARVOSETTINGS", SettingsBody("DEMO", "HH09"), Device{"DEMO", "HH09", 1}}});
    // The last argument is the fail byte: 1 fails the first store call, while the 2 in the next
    // seed lets one succeed before the failure.
    corpus.Add("error-in-settings", {settings}, 1);
    corpus.Add("error-in-move-after-settings",
               {settings, {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 1, {}, 13)}}, 2);
    // No store call fails here, but the request arrives in pieces of 3 bytes, so header names and
    // numbers are split between pieces.
    corpus.Add("settings-dripped", {settings}, 0, 3);
    // List 5001 whole, then 5002 with its modifications and emblem.
    corpus.Add("pick-5001-then-5002",
               {takeList,
                firstLine,
                PickLineCall(list1, 10, 1, 4),
                PickLineCall(list1, 20, 2, 2),
                PickLineCall(list1, 30, 3, 5),
                PickLineCall(list1, 40, 4, 10),
                takeList,
                {"HARVOPICKLINEANDQUANTITY", PickLineBody(5087, &list2, nullptr)},
                PickLineCall(list2, 10, 1, 2),
                PickLineCall(list2, 20, 9, 3),
                PickLineCall(list2, 30, 7, 1)});
    // The stock of A-01-02 moved away first: the pick there falls short.
    corpus.Add("pick-shortfall", {{"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 10, {}, 13)},
                                  takeList,
                                  firstLine,
                                  PickLineCall(list1, 10, 1, 4),
                                  PickLineCall(list1, 20, 2, 2)});
    // Sequence 10 is asked for with 5, one more than the 4 of the whole-list seed, then twice with
    // 4 so that an exact repeat is included. The last call names location 3 for sequence 20, which
    // the other seeds pick from 2.
    corpus.Add("pick-repeated-and-out-of-range",
               {takeList, firstLine, PickLineCall(list1, 10, 1, 5), PickLineCall(list1, 10, 1, 4),
                PickLineCall(list1, 10, 1, 4), PickLineCall(list1, 20, 3, 1)});
    corpus.Add("pick-spare",
               {{"HARVOPICKLIST", PickListBody(5089, 2, "-1"), Device{"DEMO", "HH03", 5089}}});
    corpus.Add("location-and-items",
               {{"HARVOSTOCKROOMLOCATION", LocationBody(5087, 1, "A", "A-01-01", -1)},
                {"HARVOSTOCKROOMLOCATION", LocationBody(5087, -1, "-1", "Z-99", -1)},
                {"HARVOUNIQUESTOCKITEM", UniqueItemBody(5087, 1, 1, "100001", 1)},
                {"HARVOUNIQUESTOCKITEM", UniqueItemBody(5087, 1, 1, "100011", 1)},
                {"HARVOUNIQUESTOCKITEM", UniqueItemBody(5087, 5, 7, "100001", 1)},
                {"HARVOUNIQUESTOCKITEM", UniqueItemBody(5087, 1, 1, "999999", 0)}});
    // A count with a difference in unique items, to the end of the location.
    corpus.Add("count-with-difference",
               {{"HARVOCOUNTLINE", CountLineBody(5087, 1)},
                {"HARVOSTOCKCOUNT", StockCountBody(5087, 1, 2, 12)},
                {"HARVOCOUNTLINE", CountLineBody(5087, 1)},
                {"HARVOSTOCKCOUNT", StockCountBody(5087, 1, 1, 26)},
                {"HARVOSTOCKCORRECTION", CorrectionBody(5087, 1, 1, {1, 2, 4})},
                {"HARVOCOUNTLINE", CountLineBody(5087, 1)}});
    // The quantities sit at edges: -1 just below zero, then 999999999 and 1000000000 on both sides
    // of the step from nine digits to ten.
    corpus.Add("count-out-of-range", {{"HARVOSTOCKCOUNT", StockCountBody(5087, 1, 1, -1)},
                                      {"HARVOSTOCKCOUNT", StockCountBody(5087, 1, 1, 999999999)},
                                      {"HARVOSTOCKCOUNT", StockCountBody(5087, 1, 1, 1000000000)},
                                      {"HARVOCOUNTLINE", CountLineBody(5087, 1)},
                                      {"HARVOSTOCKCOUNT", StockCountBodyWithoutLine(5087, 1)}});
    // The second move lists 12 twice to cover a duplicate. Later ones keep 2 as their source and
    // try amounts of -1, 0 and 11. All share one connection, so each follows the effects of those
    // before it.
    corpus.Add("moves", {{"HARVOSTOCKEDITEMS", StockedItemsBody(5087, 2)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 4, {}, 13)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 5, 7, 0, {12, 12}, 14)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 7, 8, 2, {5, 6}, 13)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 1, {}, 2)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, -1, {}, 13)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 0, {}, 13)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 3, 11, {}, 13)},
                         {"HARVOMOVESTOCK", MoveBody(5087, 2, 1, 1, {}, 13)},
                         {"HARVOSTOCKEDITEMS", StockedItemsBody(5087, 13)}});
    corpus.Add("chunked-continue-trailer",
               Chunked(settings, ";name=\"value\"", "X-Checksum: 1\r\n"));
    std::string fields;
    // Gives X-T0 to X-T16, which makes 17 fields, each a complete line as Chunked expects.
    for (int i = 0; i < 17; ++i) {
        fields += "X-T" + std::to_string(i) + ": v\r\n";
    }
    corpus.Add("chunked-17-trailer-fields", Chunked(settings, "", fields));
    // The length is finely set: 5 bytes of name, 4084 of value and a CRLF make 4091, and the zero
    // chunk's line (3) and the closing CRLF (2) bring it to 4096. Renaming the field shifts that
    // sum.
    corpus.Add("chunked-trailer-at-its-limit",
               Chunked(settings, "", "X-T: " + std::string(4084, 'v') + "\r\n"));
    // Chunks of 64 bytes give many size lines, and each carries 63 bytes of extension, so the
    // extensions add up to about as much as the envelope.
    corpus.Add("chunked-extensions-over-the-limit",
               Chunked(settings, ";e=" + std::string(60, 'x'), "", 64));
    std::string coded = Chunked(settings, "", "");
    // The first "chunked" in the text is the Transfer-Encoding value, so only that header changes;
    // the body stays uncompressed.
    coded.replace(coded.find("chunked"), 7, "gzip, chunked");
    corpus.Add("chunked-gzip", coded);
    std::string twice = Post(settings, false);
    // 16 is the length of the searched text, so this is the position of the first digit. The value
    // is then repeated after a comma: a length of 812 would become "812, 812", two equal values in
    // one header.
    const std::size_t length = twice.find("Content-Length: ") + 16;
    const std::size_t end = twice.find("\r\n", length);
    twice.insert(end, ", " + twice.substr(length, end - length));
    corpus.Add("content-length-twice", twice);
    corpus.Add("wsdl", "GET /zevgenericwebservice/ZEVGenericWebService?WSDL HTTP/1.0\r\nHost: "
                       "127.0.0.1:8080\r\n\r\n");
    // A complete request with an empty body, so there is no envelope to read.
    corpus.Add("probe", "POST /zevgenericwebservice/ZEVGenericWebService HTTP/1.0\r\n"
                        "Content-Length: 0\r\n\r\n");
    // The supervisor's page and the CSV reader.
    const std::string token(64, 'a');
    // The form carries the same token as the harvo_login cookie below, so the two match. It is
    // built first because its size goes into Content-Length.
    const std::string login = "csrf=" + token + "&password=guess";
    corpus.Add("page-login", "#page\nGET /login HTTP/1.1\r\nHost: a\r\n\r\nPOST /login "
                             "HTTP/1.1\r\nHost: a\r\nCookie: harvo_login=" +
                                 token +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: " +
                                 std::to_string(login.size()) + "\r\n\r\n" + login);
    // The single chunk holds the 5 bytes of "kind=", and one trailer field follows the zero chunk.
    // No cookie is sent.
    corpus.Add("page-upload-without-session",
               "#page\nPOST /import HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
               "5\r\nkind=\r\n0\r\nX-T: 1\r\n\r\n");
    corpus.Add("page-pages", "#page\nGET /lists HTTP/1.1\r\nHost: a\r\nCookie: harvo_session=" +
                                 token + "\r\n\r\nGET /export?kind=stock HTTP/1.0\r\n\r\n");
    // After a byte order mark, the header and a plain row comes a row whose second field reads
    // x,"y" and, after a line break, z. Its quotes are doubled as CSV asks. Three empty fields
    // bring the row to the header's six, and a blank line ends the text.
    corpus.Add("csv-stock", "#csv\n\xEF\xBB\xBFplant,location,product,size,grade,quantity\r\n"
                            "DEMO,A-01-02,JKT100,M,A,5\r\n\"DEMO\",\"x,\"\"y\"\"\nz\",'=1,,,\n\n");
}

} // namespace
} // namespace harvo::server::testing

int main(int argc, char** argv) {
    // Any other number of arguments writes nothing and ends with status 2, so a calling script can
    // tell.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    harvo::server::testing::Corpus corpus(argv[1]);
    harvo::server::testing::Write(corpus);
    return 0;
}
