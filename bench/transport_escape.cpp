// Escaping of request documents and un-escaping of answers grow linearly with
// the text, so a large answer costs no more per byte than a small one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "wire/xml_escape.h"

namespace {

// Answer-like text: markup, entities and plain words in the proportions of a
// stocked-items list.
std::string SampleText(std::size_t bytes) {
    const std::string piece =
        "<MoveItemLine ID=\"123\" Product=\"Boxes & \"Crates\"\" Grade='A'>Shelf 4</MoveItemLine>";
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    text.resize(bytes);
    return text;
}

void BM_EscapeXmlText(benchmark::State& state) {
    const std::string text = SampleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(harvo::EscapeXmlText(text));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EscapeXmlText)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_UnescapeXmlText(benchmark::State& state) {
    // An answer as the service sends it: the document escaped for markup,
    // holding text values that were escaped once more.
    std::string answer = harvo::EscapeXmlMarkup(
        harvo::EscapeXmlText(SampleText(static_cast<std::size_t>(state.range(0)) / 2)));
    answer.resize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(harvo::UnescapeXmlText(answer));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnescapeXmlText)
    ->RangeMultiplier(4)
    ->Range(640 << 10, 10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
