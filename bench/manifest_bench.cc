// parse_manifest against toml++ on the same generated manifest (about 6 MB). The manifest side
// does everything a load does after reading the file: TOML, decoding and validation; toml++ only
// parses.
//
// As in toml_bench, unless --default_malloc is given the process keeps the memory it frees
// (glibc's trim and mmap thresholds raised) for both sides alike, so that an iteration measures
// the work rather than the kernel faulting in again the pages freed by the previous one.
// --once=ours / --once=toml++ time a single call in a fresh process instead.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <toml++/toml.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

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
  bool default_malloc = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--once=ours" || arg == "--once=toml++") return parse_once(arg.substr(7));
    if (arg == "--default_malloc") {
      default_malloc = true;
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      --argc;
      break;
    }
  }
  if (!default_malloc) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("document: %zu bytes, %s\n", document().size(),
              default_malloc ? "default malloc" : "freed memory kept");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
