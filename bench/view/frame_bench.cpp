// Time of one frame of the view widget on the machine's OpenGL (Mesa's software renderer under
// Xvfb here) for a mesh of about a million triangles, with each combination of faces and edges.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" frame_bench [TRIANGLES] [FRAMES]
//
// Each frame is drawn with the context current and finished with glFinish, so the time is the
// whole work of the frame; the first frame after a change of options is left out (it uploads or
// builds what the options need). Prints the median wall and process CPU time per frame.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include "view/ez_opengl_frame.h"

namespace {

// A wavy height field of about `wanted` triangles, two per grid square, its points shared.
tessik::WeldedMesh wavy_mesh(std::size_t wanted)
{
    const auto n = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(wanted) / 2.0)));
    tessik::WeldedMesh m;
    const auto h = [](int i, int j) {
        return static_cast<float>(std::sin(i * 0.05) * std::cos(j * 0.07) * 5.0);
    };
    m.positions.reserve(std::size_t(n + 1) * (n + 1) * 3);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            m.positions.insert(m.positions.end(), {float(i), float(j), h(i, j)});
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
    m.indices.reserve(std::size_t(n) * n * 6);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t triangles = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 5;
    tessik::set_default_gl_format();
    QApplication app(argc, argv);
    tessik::EZ_OpenGL_Frame view(nullptr, 800, 600, 0);
    view.progressive = false;  // each frame the whole scene
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    view.grabFramebuffer();
    view.STLmesh = wavy_mesh(triangles);
    std::printf(
        "%zu triangles, 800 x 600, %s\n", view.STLmesh.triangle_count(),
        reinterpret_cast<const char*>(view.context()->functions()->glGetString(GL_RENDERER)));
    view.update_VBO();

    struct Case {
        const char* name;
        bool faces, edges;
    } cases[] = {{"faces + edges", true, true},
                 {"faces (+ outline)", true, false},
                 {"edges only", false, true}};
    view.makeCurrent();
    for (const Case& c : cases) {
        view.draw_faces = c.faces;
        view.draw_edges = c.edges;
        view.redraw();
        view.context()->functions()->glFinish();
        std::vector<double> wall, cpu;
        for (int i = 0; i < frames; ++i) {
            view.DH = 1.0f;
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = process_cpu_seconds();
            view.redraw();
            view.context()->functions()->glFinish();
            cpu.push_back(process_cpu_seconds() - c0);
            wall.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("%-18s median frame %.3f s wall, %.3f s CPU\n", c.name, wall[wall.size() / 2],
                    cpu[cpu.size() / 2]);
    }
    view.doneCurrent();
    return 0;
}
