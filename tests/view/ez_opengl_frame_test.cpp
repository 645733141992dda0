// The view widget under Xvfb with Mesa: frames checked by their pixels through
// grabFramebuffer(), which draws one frame per call. The views here run with animate 0, so no
// other frame comes between two grabs.

#include "view/ez_opengl_frame.h"
#include "stl/stl_reader.h"
#include "tests/view/allocation_counter.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tessik {
namespace {

constexpr int kSize = 200;

// Redirects standard output to a temporary file for the lifetime of the object.
class StdoutCapture {
  public:
    StdoutCapture()
    {
        std::fflush(stdout);
        m_file = std::tmpfile();
        m_saved = dup(fileno(stdout));
        dup2(fileno(m_file), fileno(stdout));
    }
    ~StdoutCapture() { restore(); }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(m_file);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) out.append(buffer, n);
        return out;
    }

  private:
    void restore()
    {
        if (m_saved < 0) return;
        std::fflush(stdout);
        dup2(m_saved, fileno(stdout));
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A flat square of side 2 in the z = z0 plane, wound counter-clockwise seen from +z (or
// clockwise when `reversed`).
WeldedMesh square(float z0, bool reversed = false)
{
    WeldedMesh m;
    m.positions = {-1, -1, z0, 1, -1, z0, 1, 1, z0, -1, 1, z0};
    m.indices = reversed ? std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}
                         : std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3};
    return m;
}

// A wavy sheet of 2 n^2 triangles over (n + 1)^2 shared points, n units wide.
WeldedMesh wavy_sheet(int n)
{
    WeldedMesh m;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            m.positions.insert(
                m.positions.end(),
                {float(i), float(j), float(std::sin(i * 0.1) * std::cos(j * 0.13) * 8)});
        }
    }
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

bool near(int a, int b, int tol)
{
    return std::abs(a - b) <= tol;
}

bool is_color(QRgb p, int r, int g, int b, int tol = 4)
{
    return near(qRed(p), r, tol) && near(qGreen(p), g, tol) && near(qBlue(p), b, tol);
}

// Counts pixels whose dominant channel is `channel` (0 red, 1 green, 2 blue) by a clear margin.
int count_dominant(const QImage& img, int channel)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            const int other = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
            if (c[channel] > 100 && c[channel] > other + 60) ++n;
        }
    }
    return n;
}

// True when some pixel within `radius` of (x, y) has the dominant channel.
bool dominant_near(const QImage& img, int x, int y, int channel, int radius = 3)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            const QRgb p = img.pixel(px, py);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            const int other = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
            if (c[channel] > 100 && c[channel] > other + 60) return true;
        }
    }
    return false;
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<EZ_OpenGL_Frame> m_view;

    // A fresh view, shown and initialised, with opaque test colours (the defaults have alpha 0).
    EZ_OpenGL_Frame* make_view()
    {
        m_view = std::make_unique<EZ_OpenGL_Frame>(nullptr, kSize, kSize, 0);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) return nullptr;
        m_view->grabFramebuffer();  // initgl and a first frame
        m_view->set_tri_col(0, 255, 0, 255);
        m_view->set_edge_col(255, 0, 0, 255);
        m_view->set_back_color(0, 0, 0, 255);
        m_view->grabFramebuffer();  // the new background takes effect from the next frame
        return m_view.get();
    }

    QImage frame() { return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // The cube's bounds with the axes alone drawn: no faces.
    static void axes_only(EZ_OpenGL_Frame* v)
    {
        cube_bounds_only(v);
        v->draw_axes = true;
        v->draw_faces = false;
    }

    // The square of `square()` as the scene, seen from the top.
    static void top_square(EZ_OpenGL_Frame* v, bool reversed = false)
    {
        v->STLmesh = square(0, reversed);
        v->update_VBO();
        v->set_view("top");
    }

    // Moves the view into a new window (a new context); false when that window is not shown.
    bool move_to_new_window(EZ_OpenGL_Frame* v, std::unique_ptr<QWidget>& host)
    {
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        (void)m_view.release();
        layout->addWidget(v);
        v->setFixedSize(kSize, kSize);
        host->show();
        return QTest::qWaitForWindowExposed(host.get());
    }

    // A scene whose bounds are the cube [-1, 1]^3 (R = sqrt 3, centred), with no path segment.
    static void cube_bounds_only(EZ_OpenGL_Frame* v)
    {
        v->init_VBO();
        v->ecoords = {{-1, -1, -1, 1}, {1, 1, 1, 2}};
        v->update_VBO();
    }

  private slots:
    void cleanup() { m_view.reset(); }

    void context_is_compatibility_profile()
    {
        auto* v = make_view();
        QVERIFY(v);
        const QSurfaceFormat f = v->context()->format();
        QVERIFY(f.majorVersion() >= 2);
        QVERIFY(f.profile() != QSurfaceFormat::CoreProfile);
        QVERIFY(v->shader != 0);
        QCOMPARE(v->part_programs(), 4);
        QVERIFY(v->initialized);
    }

    void context_ready_signal_and_defaults()
    {
        m_view = std::make_unique<EZ_OpenGL_Frame>(nullptr, kSize, kSize, 0);
        QSignalSpy ready(m_view.get(), &EZ_OpenGL_Frame::contextReady);
        m_view->set_back_color(10, 20, 30, 255);  // survives the initialisation
        m_view->set_tri_col(1, 2, 3, 4);          // replaced by it
        m_view->draw_box = true;
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QCOMPARE(m_view->tri_col, (std::array<float, 4>{0, 1, 0, 0}));
        QCOMPARE(m_view->edge_col, (std::array<float, 4>{0, 0, 1, 0}));
        QCOMPARE(m_view->back_col[0], static_cast<float>(10 / 255.0));
        QVERIFY(!m_view->draw_box);
        QVERIFY(m_view->draw_faces && m_view->draw_paths && !m_view->draw_edges);
        // A second initgl changes nothing.
        m_view->set_tri_col(255, 128, 0, 255);
        m_view->initgl();
        QCOMPARE(m_view->tri_col[0], 1.0f);
        QCOMPARE(m_view->tri_col[1], static_cast<float>(128 / 255.0));
        QCOMPARE(m_view->tri_col[2], 0.0f);
        QCOMPARE(m_view->tri_col[3], 1.0f);
    }

    void background_one_frame_late()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->draw_faces = false;
        QVERIFY(is_color(frame().pixel(5, 5), 0, 0, 0, 0));
        v->set_back_color(255, 255, 255, 255);
        QVERIFY(is_color(frame().pixel(5, 5), 0, 0, 0, 0));  // still the old colour
        QVERIFY(is_color(frame().pixel(5, 5), 255, 255, 255, 0));
    }

    void faces_lit()
    {
        auto* v = make_view();
        QVERIFY(v);
        const struct {
            bool reversed;
            int green, tol;
        } cases[] = {
            // Facing the light at the scene's centre: 0.3 + 1 / (1 + 0.25 * 2.5) = 0.915.
            {false, 233, 3},
            // Wound away from the viewer: the seen side is lit with the reversed normal.
            {true, 233, 3},
        };
        QImage img;
        for (const auto& c : cases) {
            top_square(v, c.reversed);
            img = frame();
            QVERIFY2(is_color(img.pixel(100, 100), 0, c.green, 0, c.tol),
                     qPrintable(QString::number(img.pixel(100, 100), 16)));
        }
        // Outside the square: background.
        QVERIFY(is_color(img.pixel(5, 5), 0, 0, 0, 0));
    }

    // A file whose normals are all written as zero shades like its twin with correct normals:
    // three faces of the cube in three different shades, none of them the flat ambient.
    void zero_normals_shade_like_correct_normals()
    {
        auto* v = make_view();
        QVERIFY(v);
        const std::string dir = TESSIK_STL_DATA_DIR;
        QImage images[2];
        const char* files[2] = {"/cube_normals.stl", "/cube_zero_normals.stl"};
        for (int i = 0; i < 2; ++i) {
            v->STLmesh = read_stl_welded(dir + files[i]);
            v->update_VBO();
            images[i] = frame();
        }
        QCOMPARE(images[1], images[0]);
        // In the "iso0" view the top (+z), front (-y) and right (+x) faces are seen.
        const QRgb top = images[1].pixel(100, 60);
        const QRgb front = images[1].pixel(75, 125);
        const QRgb right = images[1].pixel(125, 125);
        QVERIFY2(
            qGreen(top) > 90 && qGreen(front) > 90 && qGreen(right) > 90,
            qPrintable(QString("%1 %2 %3").arg(top, 0, 16).arg(front, 0, 16).arg(right, 0, 16)));
        QVERIFY(qGreen(top) != qGreen(front) || qGreen(front) != qGreen(right));
    }

    void outline_edges_and_wireframe()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        // Faces on, edges off: faces and face-coloured outlines, nothing in the edge colour.
        QImage img = frame();
        QCOMPARE(count_dominant(img, 0), 0);
        QVERIFY(count_dominant(img, 1) > 5000);
        // Both on: the edges (the diagonal among them) in the edge colour over the faces.
        v->draw_edges = true;
        img = frame();
        QVERIFY(count_dominant(img, 0) > 100);
        QVERIFY(dominant_near(img, 80, 120, 0, 2));  // on the diagonal y = x of the square
        // Faces off, edges on: a wireframe; the inside of a triangle is background.
        v->draw_faces = false;
        img = frame();
        QVERIFY(count_dominant(img, 0) > 100);
        QCOMPARE(count_dominant(img, 1), 0);
        QVERIFY(is_color(img.pixel(120, 100), 0, 0, 0, 0));
        // Both off: nothing of the mesh.
        v->draw_edges = false;
        img = frame();
        QCOMPARE(count_dominant(img, 0), 0);
        QCOMPARE(count_dominant(img, 1), 0);
    }

    void paths_in_edge_colour()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->init_VBO();
        // Two horizontal polylines, y = 0 (loop 1) and y = 1 (loop 2); the centre is (0, 0.5)
        // and 100 px span sqrt 3 units, so they lie 29 px below and above the middle row.
        v->ecoords = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {-1, 1, 0, 2}, {1, 1, 0, 2}};
        v->update_VBO();
        v->set_view("top");
        v->draw_faces = false;
        QImage img = frame();
        QVERIFY(dominant_near(img, 100, 129, 0, 1));
        QVERIFY(dominant_near(img, 100, 71, 0, 1));
        QVERIFY(count_dominant(img, 0) > 100);
        // No segment from the end of loop 1 (1, 0) to the start of loop 2 (-1, 1): its midpoint,
        // the centre, stays empty.
        QVERIFY(!dominant_near(img, 100, 100, 0, 3));
        v->draw_paths = false;
        img = frame();
        QCOMPARE(count_dominant(img, 0), 0);
    }

    void axes_red_green_blue()
    {
        auto* v = make_view();
        QVERIFY(v);
        axes_only(v);
        v->set_tri_col(255, 255, 255, 255);  // "a_Color" must not matter
        v->set_view("top");
        QImage img = frame();
        // R = sqrt 3 fills the half-width of 100 px: the axes end 100 px from the centre.
        QVERIFY(dominant_near(img, 150, 100, 0));  // x: red, to the right
        QVERIFY(dominant_near(img, 100, 50, 1));   // y: green, up
        v->set_view("front");
        img = frame();
        QVERIFY(dominant_near(img, 100, 50, 2));  // z: blue, up
    }

    void box_grey()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        v->draw_faces = false;
        v->draw_box = true;
        // The box of a flat square is the square's outline, at x = 100 + 100 / sqrt 3.
        const QImage img = frame();
        bool grey = false;
        for (int x = 150; x < 165 && !grey; ++x) {
            const QRgb p = img.pixel(x, 100);
            grey = qRed(p) > 60 && qRed(p) < 160 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        }
        QVERIFY(grey);
    }

    void depth_test()
    {
        auto* v = make_view();
        QVERIFY(v);
        // A path under the face is hidden, a path above it is drawn (paths come after faces).
        v->STLmesh = square(0);
        v->ecoords = {{-0.5, 0, -0.5, 1}, {0.5, 0, -0.5, 1}};
        v->update_VBO();
        v->set_view("top");
        QImage img = frame();
        QCOMPARE(count_dominant(img, 0), 0);
        v->ecoords = {{-0.5, 0, 0.5, 1}, {0.5, 0, 0.5, 1}};
        v->update_VBO();
        v->set_view("top");
        img = frame();
        QVERIFY(count_dominant(img, 0) > 20);
    }

    // A profile cut along the bounding box (the commonest job) and a mesh's edges along it are
    // drawn in their own colour: the box lies just behind them. Where nothing lies on it the
    // box still shows (box_grey).
    void box_behind_what_lies_on_it()
    {
        auto* v = make_view();
        QVERIFY(v);
        const auto along_right_side = [this](bool& red, bool& grey) {
            const QImage img = frame();
            red = grey = false;
            // The right side x = 1 lies at 100 + 100 / sqrt 3 (R = sqrt 3 spans 100 px).
            for (int x = 150; x < 165; ++x) {
                for (int y = 70; y < 130; y += 10) {
                    const QRgb p = img.pixel(x, y);
                    red = red || (qRed(p) > 150 && qGreen(p) < 40 && qBlue(p) < 40);
                    grey = grey || (qRed(p) > 60 && qRed(p) < 160 && qRed(p) == qGreen(p) &&
                                    qGreen(p) == qBlue(p));
                }
            }
        };
        struct Row {
            const char* name;
            bool mesh;
        } rows[] = {{"a path around the stock", false}, {"a mesh's edges", true}};
        for (const Row& row : rows) {
            qInfo("%s", row.name);
            v->init_VBO();
            if (row.mesh) {
                v->STLmesh = square(0);
                v->draw_edges = true;
            } else {
                v->ecoords = {
                    {-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 1}};
            }
            v->update_VBO();
            v->set_view("top");
            v->draw_faces = false;
            v->draw_box = true;
            bool red = false, grey = false;
            along_right_side(red, grey);
            QVERIFY(red);
            QVERIFY(!grey);
            v->draw_edges = false;
        }
    }

    // Paths coloured by their moves: each segment wholly in the colour of the move that ends it
    // (a strip does not blend the colours of two moves), a legend in the top-left corner, and
    // the edge colour again with one colour.
    void paths_coloured_by_their_moves()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->init_VBO();
        // One strip along y = 0: from x = -1 to 0 a move at F10, then to x = 1 at F20; the first
        // row says F20, which a blend would carry into the first segment.
        v->ecoords = {{-1, 0, 0, 1, 1, 20}, {0, 0, 0, 1, 2, 10}, {1, 0, 0, 1, 3, 20}};
        v->update_VBO();
        v->set_view("top");
        v->draw_faces = false;
        PathFacts facts;
        facts.program = true;
        v->set_path_facts(facts, "in");
        const QImage plain = frame();
        const auto blue = [](QRgb p) { return qBlue(p) > 150 && qBlue(p) > qRed(p) + 80; };
        const auto red = [](QRgb p) { return qRed(p) > 150 && qRed(p) > qBlue(p) + 80; };
        // x = -1 lies at 100 - 100 / sqrt 3, x = 1 at 158.
        QVERIFY(red(plain.pixel(50, 100)) && red(plain.pixel(150, 100)));

        v->set_path_colouring(PathColouring::feed);
        QImage img = frame();
        // F10 the low end of the ramp (blue), F20 the high end (red).
        for (int x : {46, 60, 95})
            QVERIFY2(blue(img.pixel(x, 100)), qPrintable(QString::number(x)));
        for (int x : {105, 140, 154})
            QVERIFY2(red(img.pixel(x, 100)), qPrintable(QString::number(x)));
        QCOMPARE(v->path_legend().items.size(), std::size_t{2});
        QCOMPARE(v->path_legend().items[0].text, std::string("20"));
        QCOMPARE(v->path_legend().title, std::string("Feed (in/min)"));
        // The legend's panel and text in the top-left corner, none of it elsewhere.
        int legend = 0, plain_corner = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 100; ++x) {
                legend += img.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
                plain_corner += plain.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
            }
        }
        QVERIFY2(legend > 1000, qPrintable(QString::number(legend)));
        QCOMPARE(plain_corner, 0);

        // A colouring the design has nothing for (a drawing's layers) draws one colour.
        v->set_path_colouring(PathColouring::layer);
        QCOMPARE(frame(), plain);
        v->set_path_colouring(PathColouring::one);
        QCOMPARE(frame(), plain);
        // A new scene drops the facts: feed colours need a program.
        v->set_path_colouring(PathColouring::feed);
        v->update_VBO();
        v->set_view("top");
        QCOMPARE(frame(), plain);
        QVERIFY(v->path_legend().empty());
    }

    // The model point under a pixel, from the depth of the last frame; points picked for
    // measuring snap to a seen vertex near them, never to one hidden behind a face.
    void points_under_the_mouse()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->init_VBO();
        // The square at z = 0.5, and under it a small triangle at z = -0.5 whose corner (0.5,
        // 0.5) the square hides.
        WeldedMesh m = square(0.5f);
        m.positions.insert(m.positions.end(),
                           {0.5f, 0.5f, -0.5f, 0.6f, 0.5f, -0.5f, 0.5f, 0.6f, -0.5f});
        m.indices.insert(m.indices.end(), {4, 5, 6});
        v->STLmesh = m;
        v->update_VBO();
        v->set_view("top");
        frame();
        const auto close = [](const std::array<double, 3>& p, double x, double y, double z,
                              double tol) {
            return std::abs(p[0] - x) < tol && std::abs(p[1] - y) < tol && std::abs(p[2] - z) < tol;
        };
        // 100 px span sqrt 3 units around the centre (0, 0, 0).
        const double unit = 100.0 / std::sqrt(3.0);
        std::optional<std::array<double, 3>> p = v->point_at(100, 100);
        QVERIFY(p && close(*p, 0, 0, 0.5, 0.02));
        p = v->point_at(100 + 0.5 * unit, 100 - 0.25 * unit);
        QVERIFY(p && close(*p, 0.5, 0.25, 0.5, 0.02));
        QVERIFY(!v->point_at(5, 5));  // the background
        QVERIFY(!v->point_at(-3, 400));

        // Near the corner (1, 1): snapped to it exactly.
        std::optional<EZ_OpenGL_Frame::PickedPoint> picked =
            v->pick_point(100 + unit - 3, 100 - unit + 4, 6);
        QVERIFY(picked && picked->snapped);
        QVERIFY(close(picked->at, 1, 1, 0.5, 1e-6));
        // Over the hidden corner: the face's point, not the corner behind it.
        picked = v->pick_point(100 + 0.5 * unit, 100 - 0.5 * unit, 6);
        QVERIFY(picked && !picked->snapped);
        QVERIFY(close(picked->at, 0.5, 0.5, 0.5, 0.02));
        QVERIFY(!v->pick_point(5, 5, 6));
    }

    // Fit fills the view with what is drawn, keeping the orientation; the wheel's zoom about a
    // pixel keeps what it shows under it.
    void fit_and_zoom_about_a_point()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        const auto green_columns = [this](int& first, int& last) {
            const QImage img = frame();
            first = img.width();
            last = -1;
            for (int x = 0; x < img.width(); ++x) {
                if (qGreen(img.pixel(x, 100)) > 100) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        };
        v->Vscale = 300;
        v->mPanX = 40;
        v->mPanY = -25;
        int first = 0, last = 0;
        green_columns(first, last);
        QVERIFY(last - first < 80);
        v->fit_view();
        green_columns(first, last);
        // The square's side fills the view but for the margin, in the middle.
        QVERIFY2(last - first > 180 && last - first < 196,
                 qPrintable(QString("%1 %2").arg(first).arg(last)));
        QVERIFY(std::abs((first + last) / 2 - 100) <= 2);

        const std::optional<std::array<double, 2>> at = v->pixel_of(0.5, 0.25, 0);
        const std::optional<std::array<double, 2>> middle = v->pixel_of(0, 0, 0);
        QVERIFY(at && middle);
        v->zoom_about(-40, (*at)[0], (*at)[1]);
        frame();
        const std::optional<std::array<double, 2>> after = v->pixel_of(0.5, 0.25, 0);
        const std::optional<std::array<double, 2>> middle_after = v->pixel_of(0, 0, 0);
        QVERIFY(after && middle_after);
        QVERIFY(std::abs((*after)[0] - (*at)[0]) < 0.5 && std::abs((*after)[1] - (*at)[1]) < 0.5);
        QVERIFY(std::abs((*middle_after)[0] - (*middle)[0]) > 10);
    }

    // The measured line and its points over everything, until cleared; a rapid move is picked
    // and highlighted like a cut.
    void measure_marks_and_rapid_highlight()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        const auto white = [](QRgb p) {
            return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
        };
        const auto white_near = [&white](const QImage& img, int x, int y) {
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (white(img.pixel(x + dx, y + dy))) return true;
                }
            }
            return false;
        };
        v->set_measure({{-1, -1, 0}, {1, 1, 0}});
        QImage img = frame();
        // Along the diagonal, over the face.
        QVERIFY(white_near(img, 100, 100) && white_near(img, 80, 120));
        v->set_measure({});
        QVERIFY(!white_near(frame(), 100, 100));

        v->init_VBO();
        v->ecoords = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 2}, {-1, 1, 0, 2}};
        v->update_VBO();
        v->set_view("top");
        v->set_rapids({{-1, 0.5, 0, 1, 7}, {1, 0.5, 0, 1, 7}});
        v->draw_rapids = true;
        v->draw_faces = false;
        frame();
        // The rapid along y = 0.5 lies half a unit above the centre.
        const int rapid_y = 100 - static_cast<int>(std::lround(50.0 / std::sqrt(3.0)));
        QCOMPARE(v->rapid_segment_at(120, rapid_y + 2, 5), std::optional<std::size_t>(0));
        QVERIFY(!v->rapid_segment_at(120, rapid_y + 20, 5));
        v->set_highlight({}, std::nullopt, {{0, 1}});
        img = frame();
        const auto magenta = [](QRgb p) {
            return qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 60;
        };
        QVERIFY(magenta(img.pixel(120, rapid_y)) || magenta(img.pixel(120, rapid_y + 1)) ||
                magenta(img.pixel(120, rapid_y - 1)));
        v->draw_rapids = false;
        img = frame();
        QVERIFY(!magenta(img.pixel(120, rapid_y)) && !v->rapid_segment_at(120, rapid_y, 5));
    }

    void presets_place_the_axes()
    {
        auto* v = make_view();
        QVERIFY(v);
        axes_only(v);
        // Each axis has length R; its midpoint lands at centre + 50 px * (right, -up) of the
        // scene direction (the orientation table), on a square surface of half-width 100 px.
        const float h = 0.70710678f;
        struct Row {
            const char* name;
            float right[3], up[3];
        } rows[] = {
            {"front", {1, 0, 0}, {0, 0, 1}},         {"left", {0, -1, 0}, {0, 0, 1}},
            {"right", {0, 1, 0}, {0, 0, 1}},         {"top", {1, 0, 0}, {0, 1, 0}},
            {"bottom", {1, 0, 0}, {0, -1, 0}},       {"back", {-1, 0, 0}, {0, 0, 1}},
            {"iso0", {h, h, 0}, {-0.5f, 0.5f, h}},   {"iso1", {h, -h, 0}, {0.5f, 0.5f, h}},
            {"iso2", {h, -h, 0}, {-0.5f, -0.5f, h}}, {"iso3", {h, h, 0}, {0.5f, -0.5f, h}},
            {"iso4", {-h, h, 0}, {-0.5f, -0.5f, h}}, {"iso5", {-h, h, 0}, {0.5f, 0.5f, h}},
        };
        for (const Row& row : rows) {
            v->set_view(row.name);
            const QImage img = frame();
            for (int axis = 0; axis < 3; ++axis) {
                const float sx = row.right[axis], sy = row.up[axis];
                if (std::hypot(sx, sy) < 0.4f) continue;  // seen nearly end-on
                const int px = static_cast<int>(std::lround(100 + 50 * sx));
                const int py = static_cast<int>(std::lround(100 - 50 * sy));
                QVERIFY2(
                    dominant_near(img, px, py, axis),
                    qPrintable(
                        QString("%1 axis %2 at %3,%4").arg(row.name).arg(axis).arg(px).arg(py)));
            }
        }
    }

    void drag_fields_are_consumed_by_the_next_frame()
    {
        auto* v = make_view();
        QVERIFY(v);
        axes_only(v);
        v->set_view("top");
        v->DH = 90;  // x turns away from the viewer: the red axis shrinks to the centre
        v->Vscale = 1000;
        QImage img = frame();
        QCOMPARE(v->DH, 0.0f);
        QCOMPARE(v->Vscale, 401.0f);
        QVERIFY(!dominant_near(img, 150, 100, 0));
    }

    void zero_size_is_clamped()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->resize(0, -3);
        QCOMPARE(v->width(), 1);
        QCOMPARE(v->height(), 1);
        StdoutCapture out;
        const QImage img = frame();
        QCOMPARE(out.text(), std::string());
        QVERIFY(!img.isNull());
        v->resize(kSize, kSize);
        QCOMPARE(v->width(), kSize);
        QVERIFY(is_color(frame().pixel(5, 5), 0, 0, 0, 0));
    }

    // A failed program is reported once and rebuilt once per context; afterwards frames
    // only clear to the background, until a new context arrives.
    void shader_failure_reports_once()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        v->set_back_color(0, 0, 255, 255);
        frame();
        const std::string good_vertex = v->vertex_shader_text;

        v->makeCurrent();
        v->vertex_shader_text = "this is not GLSL";
        bool threw = false;
        try {
            v->Create_and_Compile_Shader();
        } catch (const std::runtime_error& e) {
            threw = std::string(e.what()).rfind("CompileShader Failed:\n", 0) == 0;
        }
        v->doneCurrent();
        QVERIFY(threw);
        QCOMPARE(v->shader, 0u);

        StdoutCapture out;
        QImage img;
        for (int i = 0; i < 5; ++i) img = frame();
        const std::string text = out.text();
        QCOMPARE(count_of(text, "Redraw Failed"), 1);
        QCOMPARE(count_of(text, "CompileShader Failed:"), 1);  // the one retry
        QVERIFY(is_color(img.pixel(100, 100), 0, 0, 255, 0));  // only the clear
        // The scene and settings survive.
        QCOMPARE(v->STLmesh.triangle_count(), std::size_t{2});
        QCOMPARE(v->tri_col[3], 1.0f);

        // A new context (the view moves to another window) rebuilds program and buffers.
        v->vertex_shader_text = good_vertex;
        std::unique_ptr<QWidget> host;
        QVERIFY(move_to_new_window(v, host));
        img = v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QVERIFY(v->shader != 0);
        v->set_view("top");
        img = v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(is_color(img.pixel(100, 100), 0, 233, 0, 3),
                 qPrintable(QString::number(img.pixel(100, 100), 16)));
    }

    void new_context_keeps_the_scene()
    {
        auto* v = make_view();
        QVERIFY(v);
        top_square(v);
        QVERIFY(is_color(frame().pixel(100, 100), 0, 233, 0, 3));
        QSignalSpy ready(v, &EZ_OpenGL_Frame::contextReady);
        std::unique_ptr<QWidget> host;
        QVERIFY(move_to_new_window(v, host));
        const QImage img = v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(is_color(img.pixel(100, 100), 0, 233, 0, 3),
                 qPrintable(QString::number(img.pixel(100, 100), 16)));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        // A new scene replaces the buffers of the live context.
        v->init_VBO();
        v->draw_faces = true;
        const QImage empty = v->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(count_dominant(empty, 1), 0);
    }

    // A scene built on another thread draws what the view's own rebuild of the same input
    // draws; a build that is never shown leaves the view's scene alone.
    void scene_built_on_another_thread()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->draw_edges = true;
        top_square(v);
        const QImage own = frame();
        QVERIFY(count_dominant(own, 0) > 0);  // the edges
        {
            SceneHandover handover(*v);
            const std::shared_ptr<SceneBuild> build = handover.build();
            QVERIFY(build->lines.edges);  // the view's flags when the build began
            std::thread([&] {
                build->scene.STLmesh = square(0);
                build->scene.build_arrays(build->lines);
            }).join();
            QVERIFY(build->scene.has_edges);
            v->init_VBO();
            QCOMPARE(count_dominant(frame(), 1), 0);
            handover.show();
            v->set_view("top");
            QCOMPARE(frame(), own);
        }
        {
            // A build never shown changes nothing.
            SceneHandover handover(*v);
            const std::shared_ptr<SceneBuild> build = handover.build();
            build->scene.STLmesh = square(5, true);
            build->scene.build_arrays(build->lines);
        }
        QCOMPARE(frame(), own);

        const PathPointList rows = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {-1, 1, 0, 2}, {1, 1, 0, 2}};
        v->init_VBO();
        v->ecoords = rows;
        v->update_VBO();
        v->set_view("top");
        const QImage paths = frame();
        QVERIFY(count_dominant(paths, 0) > 100);
        {
            SceneHandover handover(*v);
            const std::shared_ptr<SceneBuild> build = handover.build();
            std::thread([&] {
                build->scene.ecoords = rows;
                build->scene.build_arrays(build->lines);
            }).join();
            v->init_VBO();
            handover.show();
            v->set_view("top");
            QCOMPARE(frame(), paths);
        }
    }

    // A big scene: frames draw its stand-in at once, and the whole picture follows a slice at a
    // time between events; it is exactly the picture a whole frame draws. A turn of the camera
    // shows the stand-in again until the camera is still.
    void big_scene_shows_a_stand_in_then_the_whole_picture()
    {
        auto* v = make_view();
        QVERIFY(v);
        struct Row {
            const char* name;
            bool mesh, edges;
            PathColouring colouring;
        } rows[] = {{"faces and outline", true, false, PathColouring::one},
                    {"faces and edges", true, true, PathColouring::one},
                    {"paths", false, false, PathColouring::one},
                    {"paths coloured by feed rate", false, false, PathColouring::feed}};
        for (const Row& row : rows) {
            qInfo("%s", row.name);
            v->init_VBO();
            v->draw_edges = row.edges;
            if (row.mesh) {
                v->STLmesh = wavy_sheet(330);  // 217,800 triangles
            } else {
                for (int i = 0; i < 600'000; ++i) {
                    const double a = i * 0.001;
                    v->ecoords.push_back({std::cos(a) * (1 + a), std::sin(a) * (1 + a), 0.0,
                                          1 + i / 5000, 0, double(i % 37)});
                }
            }
            v->update_VBO();
            PathFacts facts;
            facts.program = true;
            v->set_path_facts(facts, "in");
            v->set_path_colouring(row.colouring);
            QVERIFY(v->scene.stand_in);
            QSignalSpy ready(v, &EZ_OpenGL_Frame::stillPictureReady);
            frame();
            QVERIFY(v->showing_stand_in());
            QVERIFY(ready.wait(10'000));
            const QImage whole_picture = frame();
            QVERIFY(!v->showing_stand_in());
            v->progressive = false;
            const QImage whole_frame = frame();
            v->progressive = true;
            QCOMPARE(whole_picture, whole_frame);
            QVERIFY(count_dominant(whole_picture, 0) + count_dominant(whole_picture, 1) > 1000);

            // A turn: the stand-in while the camera moves, the whole picture once it is still.
            v->DH = 20;
            frame();
            QVERIFY(v->showing_stand_in());
            QVERIFY(ready.wait(10'000));
            frame();
            QVERIFY(!v->showing_stand_in());
        }
        // still_picture() draws the whole picture at once.
        v->DH = 5;
        const QImage picture = v->still_picture();
        QVERIFY(!v->showing_stand_in());
        v->progressive = false;
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), frame());
    }

    // The carved stock of a simulation: a ramped mesh shown in a program's scene keeps the
    // camera and the paths, colours its faces by depth (or by its points' values) and draws no
    // outline; the next scene drops it.
    void ramped_mesh_coloured_by_depth_and_by_value()
    {
        auto* v = make_view();
        QVERIFY(v);
        cube_bounds_only(v);
        v->set_view("top");
        v->Vscale = 11;  // a zoom of its own, which showing the mesh keeps
        const unsigned long generation = v->scene.generation;
        // The left half uncut at the top (z = 1), the right half cut to the bottom (z = -1).
        RampedMesh stock;
        stock.mesh.positions = {-1, -1, 1,  0, -1, 1,  0, 1, 1,  -1, 1, 1,
                                0,  -1, -1, 1, -1, -1, 1, 1, -1, 0,  1, -1};
        stock.mesh.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        stock.values = {0, 0, 0, 0, 65535, 65535, 65535, 65535};
        stock.value_end = 65535.0f;
        stock.bottom = -1.0;
        stock.top = 1.0;
        prepare_ramped_mesh(stock);
        v->show_ramped_mesh(stock);
        QVERIFY(v->has_ramped_mesh());
        QCOMPARE(v->scene.generation, generation);
        QImage img = frame();
        QCOMPARE(v->Vscale, 11.0f);
        // Lit as the faces of any mesh (a face lower down, farther from the light, a little
        // darker): the uncut half in the face colour, the cut half in the ramp's colour at its
        // end.
        const QRgb uncut = img.pixel(75, 100);
        const QRgb cut = img.pixel(125, 100);
        const auto lit_as = [](QRgb pixel, std::array<float, 3> colour, float) {
            const float light = float(qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 255.0f /
                                (colour[0] + colour[1] + colour[2]);
            return light > 0.5f && light < 1.0f &&
                   near(qRed(pixel), int(std::lround(colour[0] * light * 255)), 6) &&
                   near(qGreen(pixel), int(std::lround(colour[1] * light * 255)), 6) &&
                   near(qBlue(pixel), int(std::lround(colour[2] * light * 255)), 6);
        };
        const float light = float(qGreen(uncut)) / 255.0f;
        QVERIFY2(qRed(uncut) < 4 && qBlue(uncut) < 4 && light > 0.6f,
                 qPrintable(QString::number(uncut, 16)));
        QVERIFY2(lit_as(cut, face_ramp_colour(FaceRamp::depth, 1.0f), light),
                 qPrintable(QString::number(cut, 16)));
        // No outline in the face colour over the cut half.
        QCOMPARE(count_dominant(img.copy(110, 40, 80, 120), 1), 0);

        v->set_face_ramp(FaceRamp::value);
        img = frame();
        QVERIFY(is_color(img.pixel(75, 100), qRed(uncut), qGreen(uncut), qBlue(uncut), 2));
        QVERIFY2(lit_as(img.pixel(125, 100), face_ramp_colour(FaceRamp::value, 1.0f), light),
                 qPrintable(QString::number(img.pixel(125, 100), 16)));

        // Halfway down and halfway along: the middle of each ramp.
        for (std::size_t z = 2; z < stock.mesh.positions.size(); z += 3) {
            if (stock.mesh.positions[z] == -1.0f) stock.mesh.positions[z] = 0.0f;
        }
        for (std::uint16_t& value : stock.values) {
            if (value != 0) value = 32768;
        }
        v->set_face_ramp(FaceRamp::depth);
        v->show_ramped_mesh(stock);
        img = frame();
        QVERIFY2(lit_as(img.pixel(125, 100), face_ramp_colour(FaceRamp::depth, 0.5f), light),
                 qPrintable(QString::number(img.pixel(125, 100), 16)));
        v->set_face_ramp(FaceRamp::value);
        img = frame();
        QVERIFY2(lit_as(img.pixel(125, 100), face_ramp_colour(FaceRamp::value, 0.5f), light),
                 qPrintable(QString::number(img.pixel(125, 100), 16)));

        // Dropped, the scene's mesh is the placeholder again; a new scene drops it too.
        v->drop_ramped_mesh();
        QVERIFY(!v->has_ramped_mesh());
        QVERIFY(is_color(frame().pixel(125, 100), 0, 0, 0, 0));
        v->show_ramped_mesh(stock);
        v->init_VBO();
        QVERIFY(!v->has_ramped_mesh());
        QVERIFY(is_color(frame().pixel(125, 100), 0, 0, 0, 0));
    }

    // A big ramped mesh with its stand-in: the stand-in while the camera moves, then the whole
    // picture, exactly the whole frame.
    void big_ramped_mesh_shows_its_stand_in()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->init_VBO();
        v->ecoords = {{0, 0, -8, 1}, {330, 330, 8, 1}};
        v->update_VBO();
        RampedMesh stock;
        stock.mesh = wavy_sheet(330);
        stock.stand_in = wavy_sheet(40);
        for (float& c : stock.stand_in.positions) c = c * 330.0f / 40.0f;
        stock.bottom = -8.0;
        stock.top = 8.0;
        prepare_ramped_mesh(stock);
        v->show_ramped_mesh(std::move(stock));
        QVERIFY(v->scene.stand_in && v->scene.stand_in->has_mesh);
        QSignalSpy ready(v, &EZ_OpenGL_Frame::stillPictureReady);
        frame();
        QVERIFY(v->showing_stand_in());
        QVERIFY(ready.wait(10'000));
        const QImage whole_picture = frame();
        QVERIFY(!v->showing_stand_in());
        v->progressive = false;
        QCOMPARE(whole_picture, frame());
        v->progressive = true;
        // Some of the sheet in each part of the ramp.
        int ramp_pixels = 0;
        for (int y = 0; y < whole_picture.height(); ++y) {
            for (int x = 0; x < whole_picture.width(); ++x) {
                const QRgb p = whole_picture.pixel(x, y);
                ramp_pixels += qBlue(p) > 60 && qGreen(p) < qBlue(p) ? 1 : 0;
            }
        }
        QVERIFY2(ramp_pixels > 2000, qPrintable(QString::number(ramp_pixels)));
    }

    void frame_allocates_nothing()
    {
        auto* v = make_view();
        QVERIFY(v);
        v->STLmesh = square(0);
        v->ecoords = {{-1, 0, 0.5, 1}, {1, 0, 0.5, 1}};
        v->update_VBO();
        v->draw_edges = v->draw_axes = v->draw_box = true;
        v->makeCurrent();
        v->redraw();
        const long before = g_allocations.load();
        t_counting = true;
        for (int i = 0; i < 10; ++i) {
            v->DH = 3;
            v->redraw();
        }
        t_counting = false;
        const long after = g_allocations.load();
        v->doneCurrent();
        QCOMPARE(after, before);
    }

    // No frames while nothing changes (a continuously drawing view makes hundreds a second);
    // requests made before a frame coalesce into it; a frame still consumes the pending rotation.
    // A new background colour shows without further requests (the frame that sets it clears with
    // the old one and asks for one more), then the view is quiet again. Exposes from the window
    // system (other test windows come and go on the same display) may add a few frames, so idle
    // counts allow up to ten in a second; a view that draws continuously makes hundreds.
    void draws_on_demand()
    {
        EZ_OpenGL_Frame view(nullptr, kSize, kSize, 1);
        QSignalSpy swapped(&view, &QOpenGLWidget::frameSwapped);
        // Waits until no frame has come for 400 ms; returns the frame count then.
        const auto settle = [&swapped] {
            for (int i = 0; i < 25; ++i) {
                const auto before = swapped.count();
                QTest::qWait(400);
                if (swapped.count() == before) break;
            }
            return swapped.count();
        };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(swapped.count() >= 1, 5000);
        const auto settled = settle();
        QTest::qWait(1000);
        QVERIFY2(swapped.count() <= settled + 10,
                 qPrintable(QString::number(swapped.count() - settled)));

        const auto before_drag = swapped.count();
        view.DH = 10;
        view.mPanX = 4;
        for (int i = 0; i < 3; ++i) view.update();
        QTRY_COMPARE_WITH_TIMEOUT(view.DH, 0.0f, 2000);
        const auto after_drag = settle();
        // At least the frame that consumed the drag; exposes from other windows may add more.
        QVERIFY2(after_drag >= before_drag + 1,
                 qPrintable(QString::number(after_drag - before_drag)));

        view.set_back_color(255, 255, 255, 255);
        QTRY_VERIFY_WITH_TIMEOUT(swapped.count() >= after_drag + 2, 2000);
        const auto after_colour = settle();
        QTest::qWait(1000);
        QVERIFY2(swapped.count() <= after_colour + 10,
                 qPrintable(QString::number(swapped.count() - after_colour)));
        const QImage img = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QVERIFY(is_color(img.pixel(5, 5), 255, 255, 255, 0));
    }
};

}  // namespace tessik

int main(int argc, char** argv)
{
    tessik::set_default_gl_format();
    QApplication app(argc, argv);
    tessik::ViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ez_opengl_frame_test.moc"
