// What a load's progress hook costs, and how soon a load stops once it is asked to:
//   WholeLoad/plain     load_design without a hook (as `tessik` loads; also what a read that
//                       cannot be stopped costs after the user has given it up)
//   WholeLoad/hooked    the same with a hook that counts its calls and never stops
//   StopLatency         a hook that stops once a flag is set; another thread sets the flag
//                       after delay_ms: the time from the flag to load_design's return (manual
//                       time), and the share the read had reached then
//
// The files come from TESSIK_BIG_PROGRAM and TESSIK_BIG_DRAWING (each skipped when unset), e.g.
//   python3 bench/cli/make_big_gcode.py build/dev/big5m.ngc 5000000
//   python3 bench/cli/make_big_dxf.py build/dev/big1m.dxf 1000000

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/load_design.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string file_of(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

const char* variable_of(std::int64_t kind)
{
    return kind == 0 ? "TESSIK_BIG_PROGRAM" : "TESSIK_BIG_DRAWING";
}

tessik::LoadOptions base_options()
{
    tessik::LoadOptions options;
    options.dxf_units = "Millimeters";
    return options;
}

void WholeLoad(benchmark::State& state, bool hooked)
{
    const std::string path = file_of(variable_of(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("file variable not set");
        return;
    }
    std::uint64_t calls = 0;
    tessik::LoadOptions options = base_options();
    if (hooked) {
        options.progress = [&calls](std::uint64_t, std::uint64_t) {
            ++calls;
            return true;
        };
    }
    for (auto _ : state) {
        const tessik::LoadedDesign design = tessik::load_design(path, options);
        benchmark::DoNotOptimize(design.segments);
        if (design.end != tessik::ReadEnd::complete) state.SkipWithError("load did not complete");
    }
    state.counters["calls"] = double(calls) / double(state.iterations());
}

void StopLatency(benchmark::State& state)
{
    const std::string path = file_of(variable_of(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("file variable not set");
        return;
    }
    const auto delay = std::chrono::milliseconds(state.range(1));
    double share = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        Clock::time_point asked;
        tessik::LoadOptions options = base_options();
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            share = total == 0 ? 1.0 : double(done) / double(total);
            return !stop.load();
        };
        std::thread asker([&]() {
            std::this_thread::sleep_for(delay);
            asked = Clock::now();
            stop.store(true);
        });
        const tessik::LoadedDesign design = tessik::load_design(path, options);
        const Clock::time_point ended = Clock::now();
        asker.join();
        if (design.end != tessik::ReadEnd::cancelled) {
            state.SkipWithError("the load ended before it was asked to stop");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - asked).count());
    }
    state.counters["share_at_stop"] = share;
}

BENCHMARK_CAPTURE(WholeLoad, plain, false)
    ->ArgName("drawing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeLoad, hooked, true)
    ->ArgName("drawing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(StopLatency)
    ->ArgNames({"drawing", "delay_ms"})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Args({1, 1500})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
