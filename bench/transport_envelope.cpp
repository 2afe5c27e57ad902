// Building the envelope is concatenation: its cost follows the size of the
// request body.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>

#include "transport/soap_envelope.h"
#include "wire/xml_escape.h"

namespace {

// Measures assembling an envelope around a request of the given size. The document and its
// escaping are prepared before the timed loop, so only the envelope calls count.
void BM_BuildEnvelope(benchmark::State& state) {
    std::string document = "<HarvoStockCountRequest>";
    while (document.size() < static_cast<std::size_t>(state.range(0))) {
        document += "<UniqueItemLine xmlns=\"\"><Code xmlns=\"\">ABC123</Code></UniqueItemLine>";
    }
    document += "</HarvoStockCountRequest>";
    const std::string header = harvo::EscapeXmlText("<ZEVServiceHeader/>");
    const std::string body = harvo::EscapeXmlText(document);
    for (auto _ : state) {
        // A new envelope each time, so no round profits from buffers grown in the last.
        harvo::SoapEnvelope envelope;
        envelope.Reset();
        envelope.BeginEnvelope();
        envelope.BeginBody();
        envelope.BodyStartElement("processRequest", "urn:ZEV", "ns0");
        envelope.BodyElement("String_1", std::nullopt, std::nullopt, header);
        envelope.BodyElement("String_2", std::nullopt, std::nullopt, body);
        envelope.BodyEndElement("processRequest", "ns0");
        envelope.EndBody();
        envelope.EndEnvelope();
        envelope.Assemble();
        benchmark::DoNotOptimize(envelope.GetMessage().data());
    }
    // Throughput counts the escaped body, the bytes actually put in, while the complexity fit uses
    // the nominal size; the two grow in proportion.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
    state.SetComplexityN(state.range(0));
}
// Runs 64 KiB, 256 KiB and 1 MiB.
BENCHMARK(BM_BuildEnvelope)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
