/*
 * Checks the server's command line at two levels. Argument lists go straight to
 * ServerOptions::Parse, whose returned text is compared word for word, and the built executable is
 * run through a shell to see which exit status and output a user gets. The first level covers the
 * wording of each mistake, the second that help and version succeed while mistakes exit with 2 and
 * show the usage.
 */
#include "server/http/server_options.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_server.h"

namespace harvo::server {
namespace {

// No problem means the line was accepted. Help and version come back the same way as mistakes do,
// and win over a missing --db and over an unknown option after them. Port 0 passes as a listen
// address, so that case gets as far as the missing --db.
TEST(ServerOptions, EveryOptionIsReadAndEveryMistakeNamedPlainly) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> problem;
    } cases[] = {
        {{"--db", "w.db", "--listen", "0.0.0.0:9000", "--demo"}, std::nullopt},
        {{"--help"}, "help"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        {{"--db", "w.db", "--version"}, "version"},
        {{"--version", "--bogus"}, "version"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--db", "w.db", "--bogus", "x"}, "unknown option --bogus"},
        {{"w.db"}, "unknown option w.db"},
        {{"--db"}, "missing value after --db"},
        {{"--db", "w.db", "--listen"}, "missing value after --listen"},
        {{"--db", "w.db", "--threads", "0"}, "invalid value for --threads: 0"},
        {{"--listen", "127.0.0.1:0"}, "--db FILE is required"},
        {{}, "--db FILE is required"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        // Fresh for each case, so a --db read earlier cannot satisfy a later line that lacks it.
        ServerOptions options;
        EXPECT_EQ(ServerOptions::Parse(c.arguments, options), c.problem) << line;
    }
}

// The status stays -1 when the program could not be started or did not exit by itself, which no
// exit code from 0 to 255 can be mistaken for.
struct ProcessRun {
    int status = -1;
    std::string output;
};

// The built executable with its standard output and error captured together.
ProcessRun RunServer(const std::string& arguments) {
    // The quotes keep a path with spaces in one piece, while the arguments are left for the shell
    // to split. The pipe carries standard output only, so standard error is joined to it.
    const std::string command =
        "'" + testing::ChildServer::Executable().string() + "' " + arguments + " 2>&1";
    ProcessRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    // Reads until the end of the output before pclose waits, so a program with more to say than
    // the pipe holds is not stopped halfway.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.output.append(buffer.data(), n);
    }
    // pclose returns a wait status, not the exit code; on Linux an exit with 2 arrives as 512.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ServerOptions, VersionAndHelpAnswerAndMistakesShowTheUsage) {
    const ProcessRun version = RunServer("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "harvo-server 2.03\n");

    const ProcessRun help = RunServer("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: harvo-server --db FILE", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos);

    // One unknown option and one option without its value. Searching backwards from position 0
    // matches only at the very start, so the program's name must open the output, while the usage
    // may follow anywhere.
    for (const char* wrong : {"--bogus", "--db"}) {
        const ProcessRun run = RunServer(wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_EQ(run.output.rfind("harvo-server: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("Usage: harvo-server"), std::string::npos) << wrong;
    }
}

} // namespace
} // namespace harvo::server
