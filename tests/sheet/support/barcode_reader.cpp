#include "barcode_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "sheet_folder.h"

extern char** environ;

namespace harvo::server::sheet_testing {

namespace {

// Runs a program without a shell, its standard output into `output`; the
// exit status.
int Run(std::vector<std::string> arguments, const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The tools' complaints (zbar's about a missing session bus among them)
    // stay out of the test log.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + arguments[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for " + arguments[0]);
        }
    }
    if (!WIFEXITED(status)) {
        throw std::runtime_error(arguments[0] + " did not exit normally");
    }
    return WEXITSTATUS(status);
}

} // namespace

BarcodeReader::BarcodeReader(std::filesystem::path workFolder) : m_folder(std::move(workFolder)) {}

std::vector<std::string> BarcodeReader::Decode(const std::string& svg) {
    const std::string name = "barcode-" + std::to_string(m_next++);
    const auto svgPath = m_folder / (name + ".svg");
    const auto pngPath = m_folder / (name + ".png");
    const auto textPath = m_folder / (name + ".txt");
    WriteWholeFile(svgPath, svg);
    // 300 dpi is what an office printer gives; a module of 0.33 mm is about
    // four pixels there, not a whole number, as on paper.
    if (Run({HARVO_RSVG_CONVERT, "--dpi-x", "300", "--dpi-y", "300", "--format", "png", "--output",
             pngPath.string(), svgPath.string()},
            m_folder / (name + ".log")) != 0) {
        throw std::runtime_error("rsvg-convert cannot render " + svgPath.string());
    }
    // zbarimg exits with 4 when it finds no symbol.
    const int status = Run({HARVO_ZBARIMG, "--quiet", "--raw", "--nodbus", "-Sdisable",
                            "-Scode128.enable", pngPath.string()},
                           textPath);
    if (status != 0 && status != 4) {
        throw std::runtime_error("zbarimg failed on " + pngPath.string());
    }
    std::vector<std::string> symbols;
    const std::string text = ReadWholeFile(textPath);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        symbols.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return symbols;
}

} // namespace harvo::server::sheet_testing
