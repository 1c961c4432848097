// parse_manifest against toml++ on the same generated manifest (about 6 MB). The manifest side
// does everything a load does after reading the file: TOML, decoding and validation; toml++ only
// parses. The toml++ side, the memory set-up and the switches are toml_bench's:
// bench/document_bench_main.h.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/document_bench_main.h"
#include "manifest/manifest.h"

namespace {

void BM_ParseManifest(benchmark::State& state) {
  const std::string& text = zarn::bench::document();
  for (auto _ : state) {
    auto manifest = zarn::manifest::parse_manifest(text);
    if (!manifest) state.SkipWithError(manifest.error().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond)->UseRealTime();

bool parse_ours(const std::string& text) {
  return zarn::manifest::parse_manifest(text).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  return zarn::bench::document_bench_main(argc, argv, "one call on", parse_ours);
}
