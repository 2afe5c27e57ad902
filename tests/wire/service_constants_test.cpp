/*
 * Checks that the service constants agree with one another and that function codes can be looked
 * up.
 */
#include "wire/service_constants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "wire/xml_escape.h"

namespace harvo::wire {
namespace {

TEST(ServiceConstants, EscapedDeclarationIsTheMarkupEscapeOfTheAnswerDeclaration) {
    EXPECT_EQ(EscapeXmlMarkup(kAnswerDeclaration), kEscapedAnswerDeclaration);
}

TEST(ServiceConstants, AddressSuffixNamesTheEndpoint) {
    EXPECT_EQ(kAddressSuffix, "/" + std::string(kEndpointName) + "?WSDL");
}

TEST(ServiceConstants, EveryFunctionCodeIsFoundAndUnique) {
    // A repeated code would make insert report false. Comparing addresses shows that the lookup
    // returns the table's own entry, not a copy, and an unknown code gives nullptr.
    std::set<std::string_view> codes;
    for (const ServiceFunction& function : kServiceFunctions) {
        EXPECT_TRUE(codes.insert(function.functionCode).second) << function.functionCode;
        EXPECT_EQ(FindServiceFunction(function.functionCode), &function);
    }
    EXPECT_EQ(FindServiceFunction("harvosettings"), nullptr);
    EXPECT_EQ(FindServiceFunction(""), nullptr);
}

} // namespace
} // namespace harvo::wire
