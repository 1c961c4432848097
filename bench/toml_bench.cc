// The TOML reader against toml++ on the same generated manifest-like document (about 6 MB).
// The toml++ side, the memory set-up and the switches: bench/document_bench_main.h.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/document_bench_main.h"
#include "manifest/toml.h"

namespace {

void BM_ZarnTomlParse(benchmark::State& state) {
  const std::string& text = zarn::bench::document();
  for (auto _ : state) {
    auto value = zarn::manifest::toml::parse(text);
    if (!value) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZarnTomlParse)->Unit(benchmark::kMillisecond)->UseRealTime();

bool parse_ours(const std::string& text) { return zarn::manifest::toml::parse(text).has_value(); }

}  // namespace

int main(int argc, char** argv) {
  return zarn::bench::document_bench_main(argc, argv, "one parse of", parse_ours);
}
