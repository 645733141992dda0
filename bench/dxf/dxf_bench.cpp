// The DXF import: the file read once, then one pass that learns the unit from the header and
// flattens with 0.0005 inch in drawing units; beside it the former two passes (a units pass,
// then a geometry pass) for comparison.
//
//   dxf_bench [benchmark flags]
//   dxf_bench --write-generated FILE [N]  writes the generated drawing of N entities (default
//                                         100000) and exits
//   dxf_bench --import FILE            one one-pass import (for /usr/bin/time -v)
//   dxf_bench --import-two-pass FILE   the same with two passes over the file

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "dxf/dxf_class.h"
#include "dxf/dxf_units.h"

namespace {

namespace fs = std::filesystem;

double inches_per_unit(const std::string& units)
{
    // A drawing without a unit takes the unit question's preset answer.
    const std::optional<std::string_view> unit = tessik::dxf_unit_or_default(units);
    if (!unit) throw std::out_of_range("not a drawing unit: " + units);
    return *tessik::dxf_unit_inches(*unit);
}

// `source` is a path, or DxfBytes for a text already in memory, which keeps the disk out of the
// timing.
template <typename Source>
std::size_t two_pass(const Source& source)
{
    tessik::DXF_CLASS reader;
    reader.split_by_type = false;  // the import uses only the segment list
    reader.GET_DXF_DATA(source, 0.0005, true);
    // Needs the units the call above left in the same reader. The tolerance is 0.0005 inch in
    // drawing units: for millimetres, 0.0005 / (1 / 25.4) = 0.0127.
    reader.GET_DXF_DATA(source, 0.0005 / inches_per_unit(reader.units), false);
    return reader.coords.size();
}

std::size_t one_pass(const std::string& bytes)
{
    tessik::DXF_CLASS reader;
    reader.split_by_type = false;
    // The tolerance cannot be fixed beforehand, since the unit is learned during the pass; the
    // reader hands over the unit's name and gets the tolerance back.
    reader.read_and_flatten(tessik::DxfBytes{bytes}, [](const std::string& units) {
        return std::optional<double>(0.0005 / inches_per_unit(units));
    });
    return reader.coords.size();
}

void append_number(std::string& out, double v)
{
    char buf[64];
    // Without a precision to_chars writes the shortest digits that read back as the same double,
    // whatever the locale: 7.25 gives "7.25", 90.0 gives "90". It adds no terminating zero, so the
    // append stops at res.ptr.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
    out += '\n';
}

// `count` entities in millimetres on a grid: lines, circles, arcs and bulged LWPOLYLINEs in
// turn, on four layers.
std::string generated_drawing(int count = 100'000)
{
    std::string s =
        "999\ngenerated benchmark drawing\n0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n";
    // A guess of 160 bytes an entity, 16 MB for the default count, to spare repeated regrowth; a
    // longer text still fits, as the string grows.
    s.reserve(static_cast<std::size_t>(count) * 160);
    for (int i = 0; i < count; ++i) {
        // Rows of 300 cells, 20 units apart; i / 300 is an integer division, so entity 301 lies at
        // x = 20, y = 20.
        const double x = (i % 300) * 20.0, y = (i / 300) * 20.0;
        const char* layer[] = {"0", "CUT", "ENGRAVE", "Walls"};
        switch (i % 4) {
            case 0:
                s += "0\nLINE\n8\n";
                s += layer[i % 4];
                s += "\n10\n";
                append_number(s, x);
                s += "20\n";
                append_number(s, y);
                s += "11\n";
                append_number(s, x + 15.5);
                s += "21\n";
                append_number(s, y + 7.25);
                break;
            case 1:
                s += "0\nCIRCLE\n8\nCUT\n10\n";
                append_number(s, x + 8);
                s += "20\n";
                append_number(s, y + 8);
                s += "40\n";
                // Seven radii from 0.1 to 0.4; as 7 and 4 share no factor, the circles (each
                // fourth entity) go through all of them.
                append_number(s, 0.1 + 0.05 * (i % 7));
                break;
            case 2:
                s += "0\nARC\n8\nENGRAVE\n10\n";
                append_number(s, x + 8);
                s += "20\n";
                append_number(s, y + 8);
                s += "40\n1.0\n50\n";
                append_number(s, i % 360);
                s += "51\n";
                // The end angle may be below the start: entity 58 runs from 58 to 46 degrees,
                // through 0. The two are never equal, since that takes an i divisible by 60, and
                // those are lines.
                append_number(s, (i * 7) % 360);
                break;
            default:
                // Group 90 gives the vertex count and 70 the closed flag; the loop must write as
                // many vertices as 90 states, here the corners of a 12-unit square.
                s += "0\nLWPOLYLINE\n8\nWalls\n90\n4\n70\n1\n";
                for (int k = 0; k < 4; ++k) {
                    s += "10\n";
                    append_number(s, x + (k == 1 || k == 2 ? 12 : 0));
                    s += "20\n";
                    append_number(s, y + (k >= 2 ? 12 : 0));
                    // A bulge belongs to the vertex before it and bends the side from there to the
                    // next, here the right one. It is the tangent of a quarter of the arc's angle,
                    // so 0.2 is about 45 degrees.
                    if (k == 1) s += "42\n0.2\n";
                }
                break;
        }
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

void BM_TwoPassCorpus(benchmark::State& state, const char* name)
{
    const fs::path path = fs::path(TESSIK_CORPUS_DIR) / "dxf" / name;
    if (!fs::exists(path)) {
        state.SkipWithError("corpus file absent");
        return;
    }
    std::size_t segments = 0;
    for (auto _ : state) benchmark::DoNotOptimize(segments = two_pass(path));
    state.counters["segments"] = static_cast<double>(segments);
    // The file's size counts once per iteration although two passes go over it, so the rate is per
    // byte imported and compares with that of one pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK_CAPTURE(BM_TwoPassCorpus, floorplan, "floorplan.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoPassCorpus, us_main, "3_us_main.dxf")->Unit(benchmark::kMillisecond);

void BM_TwoPassGenerated(benchmark::State& state)
{
    // Static, and made ahead of the timed loop: the library may call this function several times
    // while it settles the iteration count, and the drawing is built just once.
    static const std::string text = generated_drawing();
    std::size_t segments = 0;
    for (auto _ : state) benchmark::DoNotOptimize(segments = two_pass(tessik::DxfBytes{text}));
    state.counters["segments"] = static_cast<double>(segments);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TwoPassGenerated)->Unit(benchmark::kMillisecond);

void BM_OnePassGenerated(benchmark::State& state)
{
    static const std::string text = generated_drawing();
    std::size_t segments = 0;
    for (auto _ : state) benchmark::DoNotOptimize(segments = one_pass(text));
    state.counters["segments"] = static_cast<double>(segments);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_OnePassGenerated)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The command-line modes come before benchmark::Initialize and return by themselves; with
    // another number of arguments they do not match, and the benchmarks run.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-generated") == 0) {
        const std::string text = generated_drawing(argc == 4 ? std::atoi(argv[3]) : 100'000);
        std::FILE* f = std::fopen(argv[2], "wb");
        if (f == nullptr) return 1;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed even after a short write; its result
        // counts too, because buffered bytes may fail only when they are flushed there.
        return std::fclose(f) == 0 && ok ? 0 : 1;
    }
    const bool one = argc == 3 && std::strcmp(argv[1], "--import") == 0;
    if (one || (argc == 3 && std::strcmp(argv[1], "--import-two-pass") == 0)) {
        try {
            const std::size_t segments =
                one ? one_pass(tessik::read_dxf_file(argv[2])) : two_pass(fs::path(argv[2]));
            std::printf("%zu segments\n", segments);
        } catch (const std::exception& e) {
            std::printf("DXF Load Failed:%s\n", e.what());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
