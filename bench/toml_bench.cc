// The TOML reader against toml++ on the same generated manifest-like document (about 6 MB).
#include <benchmark/benchmark.h>

#include <string>
#include <toml++/toml.h>

#include "bench/manifest_like_doc.h"
#include "manifest/toml.h"

namespace {

const std::string& document() {
  static const std::string text = zarn::bench::manifest_like_document();
  return text;
}

void BM_ZarnTomlParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = zarn::manifest::toml::parse(text);
    if (!value) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZarnTomlParse)->Unit(benchmark::kMillisecond)->UseRealTime();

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
