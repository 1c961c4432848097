// parse_manifest against toml++ on the same generated manifest (about 6 MB). The manifest side
// does everything a load does after reading the file: TOML, decoding and validation.
#include <benchmark/benchmark.h>

#include <string>
#include <toml++/toml.h>

#include "bench/manifest_like_doc.h"
#include "manifest/manifest.h"

namespace {

const std::string& document() {
  static const std::string text = zarn::bench::manifest_like_document();
  return text;
}

void BM_ParseManifest(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto manifest = zarn::manifest::parse_manifest(text);
    if (!manifest) state.SkipWithError(manifest.error().c_str());
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TomlPlusPlusParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto table = toml::parse(text);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TomlPlusPlusParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
