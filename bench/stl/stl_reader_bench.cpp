// STL reader speed against a plain read of the same file.
//
// Each file is generated once per run into a temporary folder (and removed at exit), so it sits in
// the page cache: the figures compare parsing with the cost of getting the bytes at all. Every
// read_stl case also times a plain whole-file fread itself and reports the counter `x_plain_read`
// (parse time / plain read time) and `x_chunked_read` (against reading through one reused 1 MB
// buffer, the lower bound), so a run filtered to one case still gives its ratios; the PlainRead
// and ChunkedRead cases beside them show the same baselines on their own.
//
// The welded reading (ReadStlWelded) reports `x_read_stl`, its time over read_stl's of the same
// file in the same run, and `points_per_triangle`; WeldMesh welds a mesh read by read_stl.
//
// The files: random small triangles in a cube (binary_*, ascii_*: no two share a corner), a
// closed torus whose grid triangles share every corner (closed_*: half as many points as
// triangles), and slivers on a sphere written as a triangle soup (soup_*, as
// bench/cli/make_big_stl.py --soup writes them).
//
// Peak memory of the reader (the ReadStl cases also hold the whole file for their baseline):
//   /usr/bin/time -v bin/stl_reader_bench --benchmark_filter='ReadStlAlone/binary_1M$'
//   /usr/bin/time -v bin/stl_reader_bench --benchmark_filter='ReadStlWeldedAlone/closed_5M$'
// or, one read in a fresh process: /usr/bin/time -v bin/stl_load [--welded] FILE

#include "stl/stl_reader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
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

enum class Kind { binary, ascii, closed, soup };

struct BenchFile {
    const char* name;
    Kind kind;
    std::uint32_t triangles;
};

constexpr BenchFile kFiles[] = {
    {"binary_1M", Kind::binary, 1'000'000}, {"binary_5M", Kind::binary, 5'000'000},
    {"ascii_500k", Kind::ascii, 500'000},   {"closed_1M", Kind::closed, 1'000'000},
    {"closed_5M", Kind::closed, 5'000'000}, {"soup_5M", Kind::soup, 5'000'000},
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

// The triangles of the closed and soup files, in file order: the vertices of triangle t.
class Shape {
  public:
    explicit Shape(const BenchFile& file) : m_file(file)
    {
        if (file.kind == Kind::closed) {
            // A torus of around × across cells, two triangles each: around = 2 × across.
            m_across = static_cast<std::uint32_t>(std::sqrt(file.triangles / 4.0));
            m_around = file.triangles / (2 * m_across);
        }
    }
    std::uint32_t triangles() const
    {
        return m_file.kind == Kind::closed ? 2 * m_around * m_across : m_file.triangles;
    }
    void triangle(std::uint32_t t, float* v) const
    {
        if (m_file.kind == Kind::closed) {
            const std::uint32_t cell = t / 2, i = cell / m_across, j = cell % m_across;
            const std::uint32_t corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}},
                                                    {{0, 0}, {1, 1}, {0, 1}}};
            for (int k = 0; k < 3; ++k) {
                node(i + corners[t % 2][k][0], j + corners[t % 2][k][1], v + 3 * k);
            }
            return;
        }
        // A sliver on a sphere of radius 50 around a point of a golden-angle spiral.
        const double n = m_file.triangles;
        const double z = 1.0 - 2.0 * (t + 0.5) / n, r = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double theta = t * (M_PI * (3.0 - std::sqrt(5.0)));
        const double spacing = 50.0 * std::sqrt(4.0 * M_PI / n);
        const double ct = std::cos(theta), st = std::sin(theta);
        const double p[3] = {50.0 * r * ct, 50.0 * r * st, 50.0 * z};
        const double e1[3] = {-st, ct, 0.0}, e2[3] = {-z * ct, -z * st, r};
        for (int k = 0; k < 3; ++k) {
            v[k] = static_cast<float>(p[k]);
            v[3 + k] = static_cast<float>(p[k] + 1.2 * spacing * e1[k]);
            v[6 + k] = static_cast<float>(p[k] + 0.6 * spacing * e1[k] + 0.1 * spacing * e2[k]);
        }
    }

  private:
    // Grid node (i, j) of the torus; i and j wrap around, so each node is computed the same way
    // every time it is used and its corners are equal bit for bit.
    void node(std::uint32_t i, std::uint32_t j, float* out) const
    {
        const double u = 2 * M_PI * (i % m_around) / m_around;
        const double w = 2 * M_PI * (j % m_across) / m_across;
        out[0] = static_cast<float>((40 + 15 * std::cos(w)) * std::cos(u));
        out[1] = static_cast<float>((40 + 15 * std::cos(w)) * std::sin(u));
        out[2] = static_cast<float>(15 * std::sin(w));
    }

    const BenchFile& m_file;
    std::uint32_t m_around = 0;
    std::uint32_t m_across = 0;
};

// Writes the file, streaming in pieces: random small triangles scattered in a 200-unit cube
// (binary and ASCII), or the shape's triangles (binary).
void generate(const BenchFile& file, const fs::path& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    const Shape shape(file);
    const std::uint32_t triangles =
        file.kind == Kind::ascii || file.kind == Kind::binary ? file.triangles : shape.triangles();
    std::string piece;
    if (file.kind != Kind::ascii) {
        piece = "solid generated binary benchmark mesh";
        piece.resize(80, ' ');
        put_u32(piece, triangles);
    } else {
        piece = "solid generated\n";
    }
    for (std::uint32_t t = 0; t < triangles; ++t) {
        float v[12];
        v[0] = 0.0f;
        v[1] = 0.0f;
        v[2] = 1.0f;
        if (file.kind == Kind::closed || file.kind == Kind::soup) {
            shape.triangle(t, v + 3);
        } else {
            const float cx = position(random), cy = position(random), cz = position(random);
            for (int k = 0; k < 3; ++k) {
                v[3 + 3 * k] = cx + offset(random);
                v[4 + 3 * k] = cy + offset(random);
                v[5 + 3 * k] = cz + offset(random);
            }
        }
        if (file.kind != Kind::ascii) {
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

std::uint32_t triangle_count(const BenchFile& file)
{
    return file.kind == Kind::closed ? Shape(file).triangles() : file.triangles;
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
        if (mesh.triangle_count() != triangle_count(*file)) {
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

// The welded reading alone, for peak memory.
void BM_ReadStlWeldedAlone(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    for (auto _ : state) {
        tessik::WeldedMesh mesh = tessik::read_stl_welded(path);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_ReadStlWelded(benchmark::State& state, const BenchFile* file)
{
    const std::string& path = path_of(*file);
    double welded_seconds = 0.0;
    std::size_t points = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tessik::WeldedMesh mesh = tessik::read_stl_welded(path);
        benchmark::DoNotOptimize(mesh.positions.data());
        welded_seconds += seconds_since(start);
        if (mesh.triangle_count() != triangle_count(*file)) {
            state.SkipWithError("wrong triangle count");
            return;
        }
        points = mesh.vertex_count();
    }
    // read_stl of the same file in the same run, as many times as the welded reading ran (at
    // most a few).
    const auto rounds = std::min<std::int64_t>(state.iterations(), 5);
    double plain_seconds = 0.0;
    for (std::int64_t i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        tessik::TriangleMesh mesh = tessik::read_stl(path);
        benchmark::DoNotOptimize(mesh.vertices.data());
        plain_seconds += seconds_since(start);
    }
    state.counters["x_read_stl"] = (welded_seconds / static_cast<double>(state.iterations())) /
                                   (plain_seconds / static_cast<double>(rounds));
    state.counters["points_per_triangle"] =
        static_cast<double>(points) / static_cast<double>(triangle_count(*file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

// weld_mesh of a mesh read by read_stl beforehand.
void BM_WeldMesh(benchmark::State& state, const BenchFile* file)
{
    const tessik::TriangleMesh mesh = tessik::read_stl(path_of(*file));
    for (auto _ : state) {
        tessik::WeldedMesh welded = tessik::weld_mesh(mesh);
        benchmark::DoNotOptimize(welded.positions.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.triangle_count()));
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
        {"ReadStlWelded/", BM_ReadStlWelded},
        {"ReadStlWeldedAlone/", BM_ReadStlWeldedAlone},
        {"WeldMesh/", BM_WeldMesh},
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
