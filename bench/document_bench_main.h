// The main function shared by the benchmarks that read the generated manifest-like document.
//
// --once=ours / --once=toml++ hand over to `parse_once` for one call in a fresh process. Unless
// --default_malloc is given, the process keeps the memory it frees (glibc's trim and mmap
// thresholds raised) for both sides alike, so that an iteration measures reading rather than the
// kernel faulting in again the pages glibc gave back after the previous one.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace zarn::bench {

inline int document_bench_main(int argc, char** argv, std::size_t document_size,
                               int (*parse_once)(std::string_view side)) {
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
  std::printf("document: %zu bytes, %s\n", document_size,
              default_malloc ? "default malloc" : "freed memory kept");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zarn::bench
