/*
 * Checks the request text that SoapEnvelope builds. Begin, element and end calls collect the
 * parts, Assemble joins them and GetMessage returns the result. Several tests leave out calls to
 * look at one part alone, which works because a missing start or end tag is not filled in.
 */
#include "transport/soap_envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harvo {
namespace {

// Leaves out the XML declaration, because that names the encoding and differs between the tests.
constexpr const char* kEnvelopeStart =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "soap:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:soap-enc=\"http://schemas.xmlsoap.org/soap/encoding/\">";

TEST(SoapEnvelope, ServiceCallOrderGivesTheExactOneLineMessage) {
    SoapEnvelope envelope;
    ASSERT_EQ(envelope.Reset(), Status::Ok);
    ASSERT_EQ(envelope.BeginEnvelope(), Status::Ok);
    ASSERT_EQ(envelope.BeginBody(), Status::Ok);
    ASSERT_EQ(envelope.BodyStartElement("processRequest", "urn:ZEV", "ns0"), Status::Ok);
    // The texts are handed over already escaped and must come out unchanged; a second escaping
    // would turn "&lt;" into "&amp;lt;".
    ASSERT_EQ(envelope.BodyElement("String_1", std::nullopt, std::nullopt, "&lt;h/&gt;"),
              Status::Ok);
    ASSERT_EQ(envelope.BodyElement("String_2", std::nullopt, std::nullopt, "&lt;b/&gt;"),
              Status::Ok);
    ASSERT_EQ(envelope.BodyEndElement("processRequest", "ns0"), Status::Ok);
    ASSERT_EQ(envelope.EndBody(), Status::Ok);
    ASSERT_EQ(envelope.EndEnvelope(), Status::Ok);
    ASSERT_EQ(envelope.Assemble(), Status::Ok);
    EXPECT_EQ(envelope.GetMessage(),
              std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>") + kEnvelopeStart +
                  "<soap:Body><ns0:processRequest xmlns:ns0=\"urn:ZEV\">"
                  "<String_1>&lt;h/&gt;</String_1><String_2>&lt;b/&gt;</String_2>"
                  "</ns0:processRequest></soap:Body></soap:Envelope>");
}

// A namespace with a prefix is declared under that prefix, and one without a prefix becomes the
// default namespace. A prefix alone is written without a declaration. The end tag depends on the
// prefix only, so BodyEndElement takes no namespace.
TEST(SoapEnvelope, StartAndEndTagsFollowPrefixAndNamespace) {
    struct Case {
        std::optional<std::string> namespaceName;
        std::optional<std::string> prefix;
        std::string start;
        std::string end;
    };
    const Case cases[] = {
        {"urn:ZEV", "ns0", "<ns0:n xmlns:ns0=\"urn:ZEV\">", "</ns0:n>"},
        {std::nullopt, std::nullopt, "<n>", "</n>"},
        {std::nullopt, "p", "<p:n>", "</p:n>"},
        {"urn:x", std::nullopt, "<n xmlns=\"urn:x\">", "</n>"},
    };
    for (const Case& c : cases) {
        SoapEnvelope envelope;
        envelope.BeginBody();
        envelope.BodyStartElement("n", c.namespaceName, c.prefix);
        envelope.BodyEndElement("n", c.prefix);
        envelope.Assemble();
        // EndBody was not called, so the message stops right after the element's end tag.
        EXPECT_EQ(envelope.GetMessage(), "<soap:Body>" + c.start + c.end);
    }
}

TEST(SoapEnvelope, BodyElementClosesWithoutPrefixAndBodyTextIsNotEscaped) {
    SoapEnvelope envelope;
    envelope.BeginBody();
    envelope.BodyElement("e", "urn:x", "p", "a&lt;b <raw>");
    // A body text of nullopt adds nothing, whereas an element whose text is nullopt is still
    // written as the pair "<f></f>".
    envelope.BodyText(std::nullopt);
    envelope.BodyElement("f", std::nullopt, std::nullopt, std::nullopt);
    envelope.Assemble();
    EXPECT_EQ(envelope.GetMessage(), "<soap:Body><p:e xmlns:p=\"urn:x\">a&lt;b <raw></e><f></f>");
}

TEST(SoapEnvelope, GivenEncodingIsNamedInTheDeclaration) {
    SoapEnvelope envelope;
    envelope.BeginEnvelope("UTF-8");
    envelope.Assemble();
    EXPECT_EQ(envelope.GetMessage(),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>") + kEnvelopeStart);
}

TEST(SoapEnvelope, ResetEmptiesEverythingSoTheProbeSendsNothing) {
    SoapEnvelope envelope;
    envelope.BeginEnvelope();
    envelope.BeginBody();
    envelope.EndEnvelope();
    envelope.Assemble();
    ASSERT_FALSE(envelope.GetMessage().empty());
    envelope.Reset();
    // Reset clears the assembled message at once, without another Assemble. The Assemble that
    // follows finds no parts and adds no declaration of its own.
    EXPECT_EQ(envelope.GetMessage(), "");
    envelope.Assemble();
    EXPECT_EQ(envelope.GetMessage(), "");
}

} // namespace
} // namespace harvo
