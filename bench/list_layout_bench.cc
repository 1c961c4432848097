// Reading the two replies of `list` and laying out its lines, for N drivers with 10 bindings
// each (about 1.5 KB of JSON per driver, as in bench/service_list.sh). The time should grow
// linearly with N. Each iteration copies the replies first (about 1 ms per 5 MB), since the
// reader keeps the texts it is given.
#include <benchmark/benchmark.h>

#include <string>

#include "tool/service/list_format.h"

namespace {

std::string number(long i) {
  std::string text = std::to_string(i);
  return std::string(text.size() < 5 ? 5 - text.size() : 0, '0') + text;
}

// Replies like the service's: drivers, and bindings spread over the drivers out of order.
void make_replies(long drivers, std::string& driver_text, std::string& binding_text) {
  driver_text = "[";
  for (long i = 0; i < drivers; ++i) {
    if (i > 0) driver_text += ',';
    driver_text += R"({"name":"drv-)" + number(i) + R"(","version":"1.)" + std::to_string(i % 7) +
                   R"(.0","class":"input","enabled":)" + (i % 10 == 0 ? "false" : "true") + "}";
  }
  driver_text += ']';
  binding_text = "[";
  for (long j = 0; j < drivers * 10; ++j) {
    const std::string owner = number((j * 7919) % drivers);
    if (j > 0) binding_text += ',';
    binding_text += R"({"driver":"drv-)" + owner + R"(","device":{"devnode":"/dev/hidraw)" +
                    std::to_string(j) + R"("},"state":"running","restarts":)" +
                    std::to_string(j % 4) + R"(,"unit":"zarn-driver-drv-)" + owner + "-hidraw" +
                    std::to_string(j) + R"(.service"})";
  }
  binding_text += ']';
}

void BM_ListLayout(benchmark::State& state) {
  std::string drivers;
  std::string bindings;
  make_replies(state.range(0), drivers, bindings);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto list = zarn::service::DriverList::read(drivers, bindings);
    if (!list) {
      state.SkipWithError("replies do not parse");
      break;
    }
    bytes = 0;
    auto written =
        zarn::service::write_driver_list(list.value(), [&](std::string_view line) -> zarn::Status {
          bytes += line.size() + 1;
          return {};
        });
    benchmark::DoNotOptimize(written);
  }
  state.counters["reply_MB"] = static_cast<double>(drivers.size() + bindings.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ListLayout)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
