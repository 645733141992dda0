// STL reader speed against a plain read of the same file.
//
// Each file is generated once per run into a temporary folder (and removed at exit), so it sits in
// the page cache: the figures compare parsing with the cost of getting the bytes at all. Every
// read_stl case also times a plain whole-file fread itself and reports the counter `x_plain_read`
// (parse time / plain read time) and `x_chunked_read` (against reading through one reused 1 MB
// buffer, the lower bound), so a run filtered to one case still gives its ratios; the PlainRead
// and ChunkedRead cases beside them show the same baselines on their own.
//
// Peak memory of the reader (the ReadStl cases also hold the whole file for their baseline):
//   /usr/bin/time -v bin/stl_reader_bench --benchmark_filter='ReadStlAlone/binary_1M$'

#include "stl/stl_reader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

enum class Kind { binary, ascii };

struct BenchFile {
    const char* name;
    Kind kind;
    std::uint32_t triangles;
};

constexpr BenchFile kFiles[] = {
    {"binary_1M", Kind::binary, 1'000'000},
    {"binary_5M", Kind::binary, 5'000'000},
    {"ascii_500k", Kind::ascii, 500'000},
};

// The temporary folder of this run; removed when the program ends.
class TempFolder {
  public:
    TempFolder()
        : m_path(fs::temp_directory_path() / ("tessik_stl_bench_" + std::to_string(::getpid())))
    {
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

TempFolder& temp_folder()
{
    static TempFolder folder;
    return folder;
}

void put_u32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

void put_number(std::string& out, float value)
{
    // Six digits after the point in scientific form, as many exporters print them.
    char buffer[32];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    out.append(buffer, result.ptr);
}

// Writes a mesh of small triangles scattered in a 200-unit cube, streaming in pieces.
void generate(const BenchFile& file, const fs::path& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::string piece;
    if (file.kind == Kind::binary) {
        piece = "solid generated binary benchmark mesh";
        piece.resize(80, ' ');
        put_u32(piece, file.triangles);
    } else {
        piece = "solid generated\n";
    }
    for (std::uint32_t t = 0; t < file.triangles; ++t) {
        float v[12];
        const float cx = position(random), cy = position(random), cz = position(random);
        v[0] = 0.0f;
        v[1] = 0.0f;
        v[2] = 1.0f;
        for (int k = 0; k < 3; ++k) {
            v[3 + 3 * k] = cx + offset(random);
            v[4 + 3 * k] = cy + offset(random);
            v[5 + 3 * k] = cz + offset(random);
        }
        if (file.kind == Kind::binary) {
            for (float f : v) put_u32(piece, std::bit_cast<std::uint32_t>(f));
            piece += std::string(2, '\0');
        } else {
            piece += "  facet normal ";
            for (int k = 0; k < 3; ++k) {
                put_number(piece, v[k]);
                piece += k < 2 ? ' ' : '\n';
            }
            piece += "    outer loop\n";
            for (int p = 1; p <= 3; ++p) {
                piece += "      vertex ";
                for (int k = 0; k < 3; ++k) {
                    put_number(piece, v[3 * p + k]);
                    piece += k < 2 ? ' ' : '\n';
                }
            }
            piece += "    endloop\n  endfacet\n";
        }
        if (piece.size() > (1u << 20)) {
            std::fwrite(piece.data(), 1, piece.size(), out);
            piece.clear();
        }
    }
    if (file.kind == Kind::ascii) {
        piece += "endsolid generated\n";
    }
    std::fwrite(piece.data(), 1, piece.size(), out);
    std::fclose(out);
}

const std::string& path_of(const BenchFile& file)
{
    static std::map<std::string, std::string> made;
    auto it = made.find(file.name);
    if (it == made.end()) {
        const fs::path path = temp_folder().path() / (std::string(file.name) + ".stl");
        generate(file, path);
        it = made.emplace(file.name, path.string()).first;
    }
    return it->second;
}

// The plain read: the whole file into one buffer of its size, as a reader that slurps the file
// must at least do. Returns a byte so the work cannot be dropped.
char plain_read(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    const std::size_t got = std::fread(buffer.get(), 1, size, in);
    std::fclose(in);
    benchmark::DoNotOptimize(buffer.get());
    return got > 0 ? buffer[got / 2] : 0;
}

// The lower bound: the file through one reused 1 MB buffer, a copy out of the page cache with no
// fresh memory to fault in.
char chunked_read(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    char sum = 0;
    std::size_t got = 0;
    while ((got = std::fread(buffer.get(), 1, kChunk, in)) > 0) {
        benchmark::DoNotOptimize(buffer.get());
        sum = static_cast<char>(sum + buffer[got - 1]);
    }
    std::fclose(in);
    return sum;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainRead(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain_read(path));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_ChunkedRead(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunked_read(path));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

// read_stl alone, for peak memory: nothing else in the case allocates beside the mesh.
void BM_ReadStlAlone(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    for (auto _ : state) {
        tessik::TriangleMesh mesh = tessik::read_stl(path);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_ReadStl(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    double parse_seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tessik::TriangleMesh mesh = tessik::read_stl(path);
        benchmark::DoNotOptimize(mesh.vertices.data());
        parse_seconds += seconds_since(start);
        if (mesh.triangle_count() != file->triangles) {
            state.SkipWithError("wrong triangle count");
            return;
        }
    }
    // The baseline in the same run, as many times as the parse ran (at most a few).
    const auto rounds = std::min<std::int64_t>(state.iterations(), 5);
    double plain_seconds = 0.0;
    double chunked_seconds = 0.0;
    for (std::int64_t i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plain_read(path));
        plain_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(chunked_read(path));
        chunked_seconds += seconds_since(start);
    }
    const double parse_mean = parse_seconds / static_cast<double>(state.iterations());
    const double plain_mean = plain_seconds / static_cast<double>(rounds);
    const double chunked_mean = chunked_seconds / static_cast<double>(rounds);
    state.counters["x_plain_read"] = parse_mean / plain_mean;
    state.counters["x_chunked_read"] = parse_mean / chunked_mean;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

[[maybe_unused]] const bool registered = [] {
    const struct {
        const char* name;
        void (*run)(benchmark::State&, const BenchFile*);
    } kinds[] = {
        {"PlainRead/", BM_PlainRead},
        {"ChunkedRead/", BM_ChunkedRead},
        {"ReadStl/", BM_ReadStl},
        {"ReadStlAlone/", BM_ReadStlAlone},
    };
    for (const BenchFile& file : kFiles) {
        for (const auto& kind : kinds) {
            benchmark::RegisterBenchmark((std::string(kind.name) + file.name).c_str(), kind.run,
                                         &file)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
