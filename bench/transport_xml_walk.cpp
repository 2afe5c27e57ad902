// Loading an answer and walking a long list stays linear in the number of
// entries: the walk follows sibling links instead of indexing the list.
#include <benchmark/benchmark.h>

#include <string>

#include "transport/xml_cursor.h"
#include "transport/xml_values.h"

namespace {

// Builds an answer whose entries differ only in their ID, so the work per entry stays nearly the
// same at any length.
std::string ListAnswer(int entries) {
    std::string text = "<returnValue><HarvoStockedItemsResponse><MoveItemLines>";
    for (int i = 0; i < entries; ++i) {
        text += "<MoveItemLine ID=\"" + std::to_string(i) +
                "\" PCODE=\"P-100\" QTY=\"12\" GRADE=\"A\" SIZE=\"XL\"/>";
    }
    text += "</MoveItemLines></HarvoStockedItemsResponse></returnValue>";
    return text;
}

// Times parsing and walking together, as the document is loaded anew in each round.
void BM_LoadAndWalkList(benchmark::State& state) {
    const std::string answer = ListAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const harvo::XmlCursor root = harvo::LoadXmlDocument(answer);
        const harvo::XmlCursor list = harvo::FindChildElement(
            harvo::FindChildElement(root, "HarvoStockedItemsResponse"), "MoveItemLines");
        std::size_t total = 0;
        // The end is fetched once, before the walk, and each step compares against it.
        const harvo::XmlCursor end = harvo::EndChild(list);
        for (harvo::XmlCursor c = harvo::FirstChild(list); !harvo::AtChildEnd(c, end);
             harvo::NextChild(c)) {
            // Reads one text and one number per entry. The sum, 5 characters plus 12 for each,
            // keeps the reads from being optimised away.
            total += harvo::AttributeText(c, "PCODE").size() +
                     static_cast<std::size_t>(harvo::AttributeNumber(c, "QTY", 0));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
// Runs the two ends and the powers of 4 between them: 625, 1024, 4096 and 10000 entries.
BENCHMARK(BM_LoadAndWalkList)
    ->RangeMultiplier(4)
    ->Range(625, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
