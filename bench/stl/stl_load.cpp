// One read of an STL file in a fresh process, for /usr/bin/time -v (peak memory) and a first
// look at the time:
//
//   stl_load FILE             read_stl: prints the triangles and the read's wall time
//   stl_load --welded FILE    read_stl_welded: prints the triangles, the points and the time
//   stl_load --weld-mesh FILE read_stl, then weld_mesh of its mesh (the two times apart)
//
// The generated inputs: bench/cli/make_big_stl.py (a height field, or --soup).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "stl/stl_reader.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (!(argc == 2 || (argc == 3 && (mode == "--welded" || mode == "--weld-mesh")))) {
        std::fprintf(stderr, "usage: stl_load [--welded | --weld-mesh] FILE\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    try {
        const auto start = std::chrono::steady_clock::now();
        if (mode == "--welded") {
            const tessik::WeldedMesh mesh = tessik::read_stl_welded(path);
            std::printf("triangles %zu points %zu read_stl_welded %.1f ms\n", mesh.triangle_count(),
                        mesh.vertex_count(), milliseconds_since(start));
            return 0;
        }
        const tessik::TriangleMesh mesh = tessik::read_stl(path);
        const double read_ms = milliseconds_since(start);
        if (mode == "--weld-mesh") {
            const auto weld_start = std::chrono::steady_clock::now();
            const tessik::WeldedMesh welded = tessik::weld_mesh(mesh);
            std::printf("triangles %zu points %zu read_stl %.1f ms weld_mesh %.1f ms\n",
                        mesh.triangle_count(), welded.vertex_count(), read_ms,
                        milliseconds_since(weld_start));
            return 0;
        }
        std::printf("triangles %zu read_stl %.1f ms\n", mesh.triangle_count(), read_ms);
        return 0;
    } catch (const tessik::StlError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
