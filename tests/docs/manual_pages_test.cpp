// The manual pages and the programs' own --help name the same options and
// commands, so a new option cannot reach one and not the other.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs one of the built programs with its output read through a pipe. The
// arguments are fixed words of the test, never outside input.
ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
    const std::string command =
        "'" + Variable("HARVO_BINARY_DIR") + "/bin/" + program + "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The page's text with groff's escapes of a minus and of fonts taken out, so
// "\-\-db" reads as "--db".
std::string ManualText(const std::string& page) {
    std::ifstream in(Variable("HARVO_SOURCE_DIR") + "/packaging/" + page);
    std::stringstream text;
    text << in.rdbuf();
    std::string raw = text.str();
    raw = std::regex_replace(raw, std::regex(R"(\\-)"), "-");
    raw = std::regex_replace(raw, std::regex(R"(\\f[BIRP])"), "");
    return raw;
}

// Every long option ("--name") and the short ones ("-v", "-h") in a text.
std::set<std::string> Options(const std::string& text) {
    std::set<std::string> found;
    const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z-]*[a-z]|-[hv])(?![A-Za-z0-9-]))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        found.insert((*it)[2].str());
    }
    return found;
}

struct Program {
    const char* name;
    const char* page;
    // Words of the command line that are not options: commands and kinds.
    std::vector<std::string> words;
};

const Program kPrograms[] = {
    {"harvo", "harvo.1", {}},
    {"harvo-server",
     "harvo-server.1",
     {"import", "export", "all", "plants", "stockrooms", "areas", "devices", "locations",
      "products", "sizes", "grades", "customers", "stock", "unique-items", "pick-lists",
      "pick-lines", "modifications", "emblems", "ledger"}},
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class ManualPage : public ::testing::TestWithParam<Program> {};

TEST_P(ManualPage, NamesEveryOptionOfTheHelpAndNoOther) {
    const Program& program = GetParam();
    const ProgramRun help = RunProgram(program.name, "--help");
    ASSERT_EQ(help.status, 0) << help.output;
    const std::string manual = ManualText(program.page);
    ASSERT_FALSE(manual.empty()) << program.page;

    const std::set<std::string> inHelp = Options(help.output);
    const std::set<std::string> inManual = Options(manual);
    EXPECT_FALSE(inHelp.empty());
    for (const std::string& option : inHelp) {
        EXPECT_TRUE(inManual.contains(option)) << program.page << " lacks " << option;
    }
    for (const std::string& option : inManual) {
        EXPECT_TRUE(inHelp.contains(option)) << program.name << " --help lacks " << option;
    }
    for (const std::string& word : program.words) {
        const std::regex whole("(^|[^a-z-])" + word + "([^a-z-]|$)");
        EXPECT_TRUE(std::regex_search(help.output, whole)) << "--help lacks " << word;
        EXPECT_TRUE(std::regex_search(manual, whole)) << program.page << " lacks " << word;
    }
}

TEST_P(ManualPage, ShortAndLongVersionOptionsPrintTheVersion) {
    const Program& program = GetParam();
    const std::string expected = std::string(program.name) + " " + HARVO_VERSION + "\n";
    for (const char* option : {"-v", "--version"}) {
        const ProgramRun run = RunProgram(program.name, option);
        EXPECT_EQ(run.status, 0) << program.name << " " << option;
        EXPECT_EQ(run.output, expected) << program.name << " " << option;
    }
}

TEST_P(ManualPage, CarriesTheProgramsVersion) {
    const Program& program = GetParam();
    const std::string manual = ManualText(program.page);
    EXPECT_NE(manual.find(std::string("\"Harvo ") + HARVO_VERSION + "\""), std::string::npos)
        << program.page << " names another version";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
