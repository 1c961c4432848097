// parse_manifest against toml++ on the same generated manifest (about 6 MB). The manifest side
// does everything a load does after reading the file: TOML, decoding and validation; toml++ only
// parses.
//
// As in toml_bench, unless --default_malloc is given the process keeps the memory it frees
// (glibc's trim and mmap thresholds raised) for both sides alike, so that an iteration measures
// the work rather than the kernel faulting in again the pages freed by the previous one.
// --once=ours / --once=toml++ time a single call in a fresh process instead.
#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/document_bench_main.h"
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

// One call in this fresh process, page faults included; prints the milliseconds.
int parse_once(std::string_view side) {
  const std::string& text = document();
  const auto start = std::chrono::steady_clock::now();
  if (side == "ours") {
    auto manifest = zarn::manifest::parse_manifest(text);
    if (!manifest) return 1;
  } else {
    auto table = toml::parse(text);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.*s: one call on %zu bytes in a fresh process: %.1f ms\n",
              static_cast<int>(side.size()), side.data(), text.size(), took.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return zarn::bench::document_bench_main(argc, argv, document().size(), parse_once);
}
