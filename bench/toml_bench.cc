// The TOML reader against toml++ on the same generated manifest-like document (about 6 MB).
//
// Unless --default_malloc is given, the process keeps the memory it frees (glibc's trim and mmap
// thresholds raised) for both readers alike: an iteration then measures reading, not the kernel
// faulting in again the pages that glibc gave back after the previous iteration.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <toml++/toml.h>

#include <cstdio>
#include <cstring>
#include <string>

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

int main(int argc, char** argv) {
  bool default_malloc = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--default_malloc") == 0) {
      default_malloc = true;
      for (int j = i; j + 1 < argc; ++j)
        argv[j] = argv[j + 1];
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
