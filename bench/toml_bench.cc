// The TOML reader against toml++ on the same generated manifest-like document (about 6 MB).
//
// Unless --default_malloc is given, the process keeps the memory it frees (glibc's trim and mmap
// thresholds raised) for both readers alike: an iteration then measures reading, not the kernel
// faulting in again the pages that glibc gave back after the previous iteration.
// --once=ours / --once=toml++ time a single parse in a fresh process instead.
#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/document_bench_main.h"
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

// --once=ours or --once=toml++: one parse in this fresh process, as the tool does it, timed
// with its page faults; prints the milliseconds.
int parse_once(std::string_view reader) {
  const std::string& text = document();
  const auto start = std::chrono::steady_clock::now();
  if (reader == "ours") {
    auto value = zarn::manifest::toml::parse(text);
    if (!value) return 1;
  } else {
    auto table = toml::parse(text);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.*s: one parse of %zu bytes in a fresh process: %.1f ms\n",
              static_cast<int>(reader.size()), reader.data(), text.size(), took.count());
  return 0;
}

int main(int argc, char** argv) {
  return zarn::bench::document_bench_main(argc, argv, document().size(), parse_once);
}
