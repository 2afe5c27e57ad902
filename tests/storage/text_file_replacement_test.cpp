/*
 * Checks that TextFileReplacement gathers text through Append and changes the target only at
 * Commit. One that is dropped without Commit must leave the folder as it was, and the tests look
 * for errors only in what Commit returns. WriteTextFile serves as the reference for the bytes.
 */
#include "storage/text_file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/file_helpers.h"
#include "support/temp_device_folder.h"

namespace harvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLog = "\\Log.xml";
constexpr const char* kWhole = "\\Whole.xml";

// Sorted because a directory is listed in no fixed order, and the lists are compared as a whole.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TextFileReplacement, PartsSplitAnywhereGiveTheBytesOfTheWholeText) {
    test::TempDeviceFolder device;
    const std::string texts[] = {
        "<a>plain markup</a>",
        "S\xC3\xBC"
        "d \xE2\x82\xAC and \xF0\x9F\x98\x80",       // two, three and four bytes
        "bad \xC3 lead, lone \x80\x80 and \xE2\x82", // malformed and cut sequences
        "\xED\xA0\x80 surrogate and \xF7\xBF\xBF\xBF beyond",
        std::string("stops\0here", 10),
    };
    for (const std::string& text : texts) {
        ASSERT_FALSE(WriteTextFile(kWhole, text));
        const std::string whole = device.readFile(kWhole);
        // Both cuts run up to the full size, so empty parts are covered too. The 10-byte text
        // gives 11 x 12 / 2 = 66 ways to cut it; in the texts with multi-byte characters some cuts
        // fall inside a sequence.
        for (std::size_t first = 0; first <= text.size(); ++first) {
            for (std::size_t second = first; second <= text.size(); ++second) {
                SCOPED_TRACE(text + " cut at " + std::to_string(first) + ", " +
                             std::to_string(second));
                TextFileReplacement file(kLog, Durability::Diagnostic);
                file.Append(std::string_view(text).substr(0, first));
                file.Append(std::string_view(text).substr(first, second - first));
                file.Append(std::string_view(text).substr(second));
                ASSERT_FALSE(file.Commit());
                ASSERT_EQ(device.readFile(kLog), whole);
            }
        }
    }
}

TEST(TextFileReplacement, ADroppedReplacementLeavesTheFileAndNoTemporaryOne) {
    test::TempDeviceFolder device;
    device.writeFile(kLog, "old");
    const auto before = Names(device.root());
    {
        // Goes out of scope without Commit, so the destructor has to remove what was already
        // written.
        TextFileReplacement file(kLog, Durability::Diagnostic);
        file.Append(std::string(400'000, 'x')); // more than is gathered before a write
    }
    EXPECT_EQ(device.readFile(kLog), "old");
    EXPECT_EQ(Names(device.root()), before);

    TextFileReplacement file(kLog, Durability::Durable);
    file.Append("new");
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(device.readFile(kLog), "new");
    EXPECT_EQ(Names(device.root()), before);
}

TEST(TextFileReplacement, AFileThatCannotBeWrittenTellsWhy) {
    test::TempDeviceFolder device;
    TextFileReplacement outside("\\..\\escape.xml", Durability::Diagnostic);
    outside.Append("x");
    // The path climbs out of the device root. The test gets no result from the constructor or from
    // Append, so Commit has to pass the refusal on.
    EXPECT_EQ(outside.Commit(), std::make_error_code(std::errc::permission_denied));
    TextFileReplacement missingFolder("\\no\\such\\folder.xml", Durability::Diagnostic);
    missingFolder.Append("x");
    // Any error will do; the check after it makes sure that missing folders are not created.
    EXPECT_TRUE(missingFolder.Commit());
    EXPECT_FALSE(fs::exists(device.root() / "no"));
}

} // namespace
} // namespace harvo
