// The anchor of the handheld's answer path: pugixml parses of an XML file
// with the default options, from memory, each into a document of its own
// that goes before the next, timed alone in a process of its own: the first
// on the process's fresh heap, the others on the heap the earlier ones left.
//
//   bench_plain_parse FILE PARSES
//
// prints "parsed in <milliseconds> ms" for every parse, in order.
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const int parses = argc == 3 ? std::atoi(argv[2]) : 0;
    if (parses <= 0) {
        std::fprintf(stderr, "usage: bench_plain_parse FILE PARSES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "bench_plain_parse: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int parse = 0; parse < parses; ++parse) {
        pugi::xml_document document;
        const auto started = std::chrono::steady_clock::now();
        const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        if (!parsed || !document.document_element()) {
            std::fprintf(stderr, "bench_plain_parse: %s\n", parsed.description());
            return 1;
        }
        std::printf("parsed in %.6f ms\n", elapsed);
    }
    return 0;
}
