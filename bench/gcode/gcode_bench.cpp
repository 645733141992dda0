// Reading speed of the G-code interpreter as the viewer calls it (arcs as lines, 2 degrees,
// inches), in lines per second: Read_G_Code plus generate_tool_paths (the record list), and
// read_g_code_paths (the rows made while reading, which the viewer and tessik use).
//
// When LinuxCNC's stand-alone interpreter (/usr/bin/rs274) is installed, the same file is also
// run through it in the same process run, so the two figures meet the same machine load. rs274
// is timed as a whole process (wall clock, start-up included; its start-up on an empty program
// is about 0.1 s here) and writes its canonical calls to /dev/null.

#include "gcode/g_code_reader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

const std::string stellabee = std::string(TESSIK_CORPUS_DIR) + "/gcode/stellabee1.ngc";
const char* rs274 = "/usr/bin/rs274";

std::size_t count_lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string read_all(const std::string& path)
{
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
    std::fclose(f);
    return bytes;
}

// A program of one million lines: G1 moves with a feed change now and then, an arc every
// 10,000 lines and a variable or an expression every 1,000.
const std::string& generated_program()
{
    static const std::string program = [] {
        std::string p = "G20 G90 G17\n#1=0.25\nG0 X0 Y0 Z0.1\nG1 Z-0.05 F20\n";
        p.reserve(30'000'000);
        char line[96];
        double x = 0.0;
        for (int i = 4; i < 1'000'000; ++i) {
            if (i % 10'000 == 0) {
                std::snprintf(line, sizeof line, "G2 X%.4f Y0.0000 I0.5000 J0\n", x + 1.0);
                x += 1.0;
            } else if (i % 1'000 == 0) {
                std::snprintf(line, sizeof line, "G1 X[%.4f+#1*2] Y[SIN[30]]\n", x);
                x += 0.5;
            } else {
                x += 0.001;
                // The move before an arc ends on Y0, so that both ends lie on its circle.
                const double y = (i + 1) % 10'000 == 0 ? 0.0 : (i % 7) * 0.01;
                std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f%s\n", x, y,
                              i % 100 == 0 ? " F30" : "");
            }
            p += line;
        }
        return p;
    }();
    return program;
}

// Skips the benchmark when the corpus file is missing; its line count otherwise.
bool stellabee_lines(benchmark::State& state, std::size_t& lines)
{
    if (!std::filesystem::exists(stellabee)) {
        state.SkipWithError("stellabee1.ngc not found in the corpus");
        return false;
    }
    lines = count_lines(read_all(stellabee));
    return true;
}

// Runs one reading an iteration; reports the rate in lines and the count the last reading
// returned under the name `counter`.
template <typename Read>
void time_reading(benchmark::State& state, std::size_t lines, const char* counter, Read read)
{
    std::size_t count = 0;
    for (auto _ : state) count = read();
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters[counter] = static_cast<double>(count);
}

// The record list's rows, kept from being optimised away.
std::size_t record_rows(tessik::G_Code_Reader& reader)
{
    const tessik::PathPointList path = reader.generate_tool_paths(reader.g_code_data);
    benchmark::DoNotOptimize(path.data());
    return path.size();
}

// The streamed reading's rows, kept from being optimised away.
std::size_t streamed_rows(const tessik::GCodePaths& paths)
{
    benchmark::DoNotOptimize(paths.tool_paths.data());
    return paths.tool_paths.size();
}

void BM_ReadAndPaths_Stellabee(benchmark::State& state)
{
    std::size_t lines = 0;
    if (!stellabee_lines(state, lines)) return;
    time_reading(state, lines, "rows", [] {
        tessik::G_Code_Reader reader;
        reader.Read_G_Code(stellabee, true, 2.0, "in", "");
        return record_rows(reader);
    });
}
BENCHMARK(BM_ReadAndPaths_Stellabee)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndPaths_Generated1M(benchmark::State& state)
{
    const std::string& program = generated_program();
    time_reading(state, count_lines(program), "rows", [&program] {
        tessik::G_Code_Reader reader;
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
        return record_rows(reader);
    });
}
BENCHMARK(BM_ReadAndPaths_Generated1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streamed reading the viewer and tessik use: rows made while reading, no record list.
void BM_StreamedPaths_Stellabee(benchmark::State& state)
{
    std::size_t lines = 0;
    if (!stellabee_lines(state, lines)) return;
    time_reading(state, lines, "rows", [] {
        tessik::G_Code_Reader reader;
        return streamed_rows(reader.read_g_code_paths(stellabee));
    });
}
BENCHMARK(BM_StreamedPaths_Stellabee)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reading for its figures alone, as `tessik info` asks for it: no rows kept.
void BM_StreamedFigures_Stellabee(benchmark::State& state)
{
    std::size_t lines = 0;
    if (!stellabee_lines(state, lines)) return;
    time_reading(state, lines, "segments", [] {
        tessik::G_Code_Reader reader;
        reader.keep_rows = false;
        const tessik::GCodePaths paths = reader.read_g_code_paths(stellabee);
        const std::size_t segments = paths.tool_figures ? paths.tool_figures->segments : 0;
        benchmark::DoNotOptimize(segments);
        return segments;
    });
}
BENCHMARK(BM_StreamedFigures_Stellabee)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streamed reading of a program held in memory, with its rate in lines.
void streamed_paths(benchmark::State& state, const std::string& program)
{
    time_reading(state, count_lines(program), "rows", [&program] {
        tessik::G_Code_Reader reader;
        return streamed_rows(reader.read_g_code_paths_buffer(program));
    });
}

void BM_StreamedPaths_Generated1M(benchmark::State& state)
{
    streamed_paths(state, generated_program());
}
BENCHMARK(BM_StreamedPaths_Generated1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program without its Z words: Z is never set, so every move is among the first moves,
// whose rows are mended once the reading is complete.
void BM_StreamedPaths_Generated1M_NoZ(benchmark::State& state)
{
    static const std::string program = [] {
        std::string p = generated_program();
        const std::string with_z = "G0 X0 Y0 Z0.1\nG1 Z-0.05 F20\n";
        p.replace(p.find(with_z), with_z.size(), "G0 X0 Y0\nG1 F20\n");
        return p;
    }();
    streamed_paths(state, program);
}
BENCHMARK(BM_StreamedPaths_Generated1M_NoZ)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpressionEval(benchmark::State& state)
{
    tessik::G_Code_Reader reader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.EXPRESSION_EVAL("[2*[1.5+SIN[30]]^2-ATAN[1][2]/3]"));
    }
}
BENCHMARK(BM_ExpressionEval);

// LinuxCNC's rs274 on the same file, as a child process; its CPU time is reported as counters.
void BM_Rs274_Stellabee(benchmark::State& state)
{
    if (!std::filesystem::exists(stellabee) || access(rs274, X_OK) != 0) {
        state.SkipWithError("rs274 or stellabee1.ngc not available");
        return;
    }
    const std::size_t lines = count_lines(read_all(stellabee));
    double user = 0.0;
    double sys = 0.0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string file = stellabee;
        std::string out = "/dev/null";
        char* argv[] = {const_cast<char*>(rs274),
                        const_cast<char*>("-g"),
                        const_cast<char*>("-n"),
                        const_cast<char*>("0"),
                        file.data(),
                        out.data(),
                        nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, rs274, &actions, nullptr, argv, environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            state.SkipWithError("rs274 could not be started");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        posix_spawn_file_actions_destroy(&actions);
        user += static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6;
        sys += static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(lines) * n, benchmark::Counter::kIsRate);
    state.counters["child_user_s"] = user / n;
    state.counters["child_sys_s"] = sys / n;
}
BENCHMARK(BM_Rs274_Stellabee)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
