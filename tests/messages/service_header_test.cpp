/*
 * Checks the header text that names the function, the customer and the user of a service call. A
 * test fills a document and picks a function code; Header looks up that function's entry and
 * passes both to BuildServiceHeaderText. The first test pins the complete line, blanks included,
 * and the others search it for single elements.
 */
#include "messages/service_header.h"

#include <gtest/gtest.h>

#include "shell/document/harvo_doc.h"
#include "wire/service_constants.h"

namespace harvo {
namespace {

constexpr std::string_view kBase = "http://harvo.org";

// The code must be one that the lookup knows, because its result is dereferenced here.
std::string Header(const CHarvoDoc& doc, std::string_view functionCode) {
    return BuildServiceHeaderText(doc, kBase, *wire::FindServiceFunction(functionCode));
}

TEST(ServiceHeader, IsOneLineWithTheFunctionsValuesAndTheSavedCodes) {
    CHarvoDoc doc;
    doc.plantCode = "P1";
    doc.pdaCode = "D7";
    // The edited codes differ from the saved ones and useEditedSettings is not set, so P1 and D7
    // must be sent.
    doc.editPlantCode = "P9";
    doc.editPdaCode = "D9";
    EXPECT_EQ(
        Header(doc, wire::kFunctionSettings),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<ZEVServiceHeader  xmlns="http://harvo.org/webservice/generated/xmlbindings/ZEVServiceHeader">)"
        R"(    <messageID xmlns="">ID001</messageID>)"
        R"(    <transactionType xmlns="">Retrieve</transactionType>)"
        R"(    <function xmlns="">HARVOSETTINGS</function>)"
        R"(    <application xmlns="">ZEV Harvo</application>)"
        R"(    <version xmlns=""> 2.03</version>)"
        R"(    <customer xmlns="">P1</customer>)"
        R"(    <webuser xmlns="">D7</webuser>)"
        R"(</ZEVServiceHeader>)");
}

TEST(ServiceHeader, CarriesEachFunctionsOwnMessageIdAndTransactionType) {
    const CHarvoDoc doc;
    const std::string header = Header(doc, wire::kFunctionStockCorrection);
    EXPECT_NE(header.find(R"(<messageID xmlns="">ID005</messageID>)"), std::string::npos);
    EXPECT_NE(header.find(R"(<transactionType xmlns="">Update</transactionType>)"),
              std::string::npos);
    EXPECT_NE(header.find(R"(<function xmlns="">HARVOSTOCKCORRECTION</function>)"),
              std::string::npos);
}

TEST(ServiceHeader, ConnectionTestSendsTheCodesUnderTestEscaped) {
    CHarvoDoc doc;
    doc.plantCode = "P1";
    doc.pdaCode = "D7";
    doc.editPlantCode = "A&B";
    // Covers the apostrophe too, which has to become an entity like the angle brackets.
    doc.editPdaCode = "<D'8>";
    doc.useEditedSettings = true;
    const std::string header = Header(doc, wire::kFunctionSettings);
    EXPECT_NE(header.find(R"(<customer xmlns="">A&amp;B</customer>)"), std::string::npos);
    EXPECT_NE(header.find(R"(<webuser xmlns="">&lt;D&apos;8&gt;</webuser>)"), std::string::npos);
}

TEST(ServiceHeader, EmptyCodesGiveEmptyElements) {
    const CHarvoDoc doc;
    const std::string header = Header(doc, wire::kFunctionPickList);
    // Searching for both elements in one string also pins the four blanks between them.
    EXPECT_NE(header.find(R"(<customer xmlns=""></customer>    <webuser xmlns=""></webuser>)"),
              std::string::npos);
}

} // namespace
} // namespace harvo
