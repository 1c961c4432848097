// What the benchmarks that read the generated manifest-like document share: the document, the
// toml++ baseline they measure beside ours, and their main function.
//
// --once=ours / --once=toml++ time one call in a fresh process instead. Unless
// --default_malloc is given, the process keeps the memory it frees (glibc's trim and mmap
// thresholds raised) for both sides alike, so that an iteration measures reading rather than the
// kernel faulting in again the pages glibc gave back after the previous one.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <toml++/toml.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/manifest_like_doc.h"

namespace zarn::bench {

/// The generated document, made on first use.
inline const std::string& document() {
  static const std::string text = manifest_like_document();
  return text;
}

/// toml++'s parse of the document, the baseline.
inline void BM_TomlPlusPlusParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto table = toml::parse(text);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

/// One call of `ours` or one toml++ parse in this fresh process, page faults and freeing the
/// result included; prints "{side}: {call} {size} bytes in a fresh process: {ms} ms".
inline int parse_once(std::string_view side, std::string_view call,
                      bool (*ours)(const std::string& text)) {
  const std::string& text = document();
  const auto start = std::chrono::steady_clock::now();
  if (side == "ours") {
    if (!ours(text)) return 1;
  } else {
    auto table = toml::parse(text);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.*s: %.*s %zu bytes in a fresh process: %.1f ms\n", static_cast<int>(side.size()),
              side.data(), static_cast<int>(call.size()), call.data(), text.size(), took.count());
  return 0;
}

/// Runs the benchmarks registered by the caller (ours), then BM_TomlPlusPlusParse. `ours` is
/// what --once=ours times, false when it fails; `call` words its line ("one parse of").
inline int document_bench_main(int argc, char** argv, std::string_view call,
                               bool (*ours)(const std::string& text)) {
  const std::size_t document_size = document().size();
  bool default_malloc = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--once=ours" || arg == "--once=toml++")
      return parse_once(arg.substr(7), call, ours);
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
  benchmark::RegisterBenchmark("BM_TomlPlusPlusParse", BM_TomlPlusPlusParse)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("document: %zu bytes, %s\n", document_size,
              default_malloc ? "default malloc" : "freed memory kept");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zarn::bench
