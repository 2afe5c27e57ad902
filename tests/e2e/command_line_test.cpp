// The built harvo executable's command line: what it answers without a
// display, and a clear message with the usage for what it does not know.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace harvo {
namespace {

struct ProcessRun {
    int status = -1;
    std::string output;
};

std::filesystem::path Client() {
    const char* binary = std::getenv("HARVO_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : HARVO_GUI_TEST_BINARY_DIR) / "bin" /
           "harvo";
}

// Runs the client with no display at all and its standard output and error
// captured together.
ProcessRun RunClient(const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= '" +
                                Client().string() + "' " + arguments + " 2>&1";
    ProcessRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CommandLine, VersionAndHelpAnswerWithoutADisplay) {
    const ProcessRun version = RunClient("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "harvo 2.03\n");

    const ProcessRun help = RunClient("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--device <DIR>"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--set-settings-password"), std::string::npos) << help.output;
}

TEST(CommandLine, AnUnknownOrIncompleteOptionGivesAMessageAndTheUsage) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--bogus", "harvo: Unknown option 'bogus'."},
        {"--device", "harvo: Missing value after '--device'."},
        {"stray", "harvo: unexpected argument stray"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = RunClient(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
        EXPECT_NE(run.output.find("Usage: "), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace harvo
