// The camera fitted to what is drawn and zoomed about a point, the model point under the mouse
// (read back from the depth of the last frame), points picked for measuring, and the marks
// drawn over the frame.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "stl/stl_reader.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

using Box = std::array<double, 6>;

// Boxes run min x, max x, min y, max y, min z, max z, so for axis a slot 2a takes the smaller
// value and slot 2a + 1 the larger. An empty box takes over the new one whole; starting it from
// zeros would pull the origin into the bounds. Widening 0..10 by 5..12 gives 0..12.
void widen(std::optional<Box>& box, const Box& more)
{
    if (!box) {
        box = more;
        return;
    }
    for (std::size_t a = 0; a < 3; ++a) {
        (*box)[2 * a] = std::min((*box)[2 * a], more[2 * a]);
        (*box)[2 * a + 1] = std::max((*box)[2 * a + 1], more[2 * a + 1]);
    }
}

// Gives nothing for an empty list or for rows without figures, so the caller leaves its box as it
// was. The separate min and max triples are interleaved here into the order widen() expects.
std::optional<Box> rows_box(const PathPointList& rows)
{
    if (rows.empty()) return std::nullopt;
    const PathFigures figures = path_figures(rows);
    if (figures.empty) return std::nullopt;
    return Box{figures.min[0], figures.max[0], figures.min[1],
               figures.max[1], figures.min[2], figures.max[2]};
}

// A mesh whose coordinates are all zero counts as no mesh, so it neither adds a point at the
// origin to the bounds nor offers vertices to pick. The search stops at the first value that is
// not zero.
bool real_mesh(const WeldedMesh& mesh)
{
    return !mesh.empty() && std::any_of(mesh.positions.begin(), mesh.positions.end(),
                                        [](float v) { return v != 0.0f; });
}

// The fourth value, the translation, is left out: what remains tells how fast this clip coordinate
// changes per model unit along its steepest direction.
double row_length(const std::array<float, 4>& row)
{
    return std::sqrt(double(row[0]) * row[0] + double(row[1]) * row[1] + double(row[2]) * row[2]);
}

}  // namespace

// Joins the boxes of the parts that are switched on; with nothing to show the result is empty and
// fit_view() falls back to the scene's own bounds.
std::optional<std::array<double, 6>> EZ_OpenGL_Frame::drawn_bounds() const
{
    std::optional<Box> box;
    if ((draw_faces || draw_edges) && real_mesh(scene.STLmesh)) {
        std::array<float, 3> lo{scene.STLmesh.positions[0], scene.STLmesh.positions[1],
                                scene.STLmesh.positions[2]};
        std::array<float, 3> hi = lo;
        grow_extent(scene.STLmesh.positions.data(), scene.STLmesh.positions.size(), lo, hi);
        widen(box, Box{lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]});
    }
    if (draw_paths && !scene.ecoords.empty()) {
        // A filtered path counts only by the box of its shown part, and without such a box it adds
        // nothing.
        if (scene.path_filtered) {
            if (scene.shown_bounds) widen(box, *scene.shown_bounds);
        } else if (!real_mesh(scene.STLmesh)) {
            widen(box, scene.BOUNDS);  // the rows' own box
        } else if (const std::optional<Box> rows = rows_box(scene.ecoords)) {
            widen(box, *rows);
        }
    }
    if (draw_rapids) {
        if (const std::optional<Box> rapids = rows_box(m_rapids)) widen(box, *rapids);
    }
    return box;
}

void EZ_OpenGL_Frame::fit_view()
{
    std::optional<Box> box = drawn_bounds();
    if (!box) box = scene.BOUNDS;
    // The camera is fitted with the scene's offset taken out: with an offset of 120, bounds of
    // 100..140 become -20..20.
    Box shifted;
    for (std::size_t a = 0; a < 3; ++a) {
        shifted[2 * a] = (*box)[2 * a] - scene.offset[a];
        shifted[2 * a + 1] = (*box)[2 * a + 1] - scene.offset[a];
    }
    camera.fit(shifted, scene.radius(), width(), height());
    update();
}

void EZ_OpenGL_Frame::zoom_about(float steps, double x, double y)
{
    camera.zoom_about(steps, x, y, width(), height());
    update();
}

// Turns a pixel into a model point through the depth, matrix and size kept from the last frame,
// not the camera's present state, since the depth buffer belongs to that frame. Gives nothing
// outside the frame, over the background or when the read fails.
std::optional<std::array<double, 3>> EZ_OpenGL_Frame::point_at(double x, double y)
{
    if (!m_have_frame || !m_gl_ready || context() == nullptr) return std::nullopt;
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= m_last_width || py >= m_last_height) return std::nullopt;
    float depth = 1.0f;
    makeCurrent();
    // Older errors are cleared first, so that the check after the read speaks for the read alone.
    drop_errors();
    glReadPixels(px, m_last_height - 1 - py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    const bool read = glGetError() == GL_NO_ERROR;
    doneCurrent();
    // A depth of 1 is the far end, where nothing was drawn; written this way the test turns away
    // NaN too.
    if (!read || !(depth < 1.0f)) return std::nullopt;
    // The pixel's centre is mapped to -1..1 with y turned upwards: in a frame 200 wide, pixel 50
    // gives 2 * 50.5 / 200 - 1 = -0.495.
    const std::optional<std::array<double, 3>> p =
        unproject(m_last_mvp, 2.0 * (px + 0.5) / m_last_width - 1.0,
                  1.0 - 2.0 * (py + 0.5) / m_last_height, 2.0 * double(depth) - 1.0);
    if (!p) return std::nullopt;
    return std::array<double, 3>{(*p)[0] + scene.offset[0], (*p)[1] + scene.offset[1],
                                 (*p)[2] + scene.offset[2]};
}

// Looks for the nearest visible vertex or path row within snap_pixels, and failing that takes the
// surface point under the pixel. The flag in the result is true for a snapped point, false for a
// surface one.
std::optional<EZ_OpenGL_Frame::PickedPoint> EZ_OpenGL_Frame::pick_point(double x, double y,
                                                                        double snap_pixels)
{
    if (!m_have_frame || !m_gl_ready || context() == nullptr) return std::nullopt;
    const int w = m_last_width, h = m_last_height;
    // The depth the last frame left around the pixel: the points near it are seen unless what
    // is drawn there lies in front of them.
    const int reach = static_cast<int>(std::ceil(std::max(snap_pixels, 0.0))) + 2;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    const int x0 = std::clamp(cx - reach, 0, std::max(w - 1, 0));
    const int x1 = std::clamp(cx + reach, 0, std::max(w - 1, 0));
    const int y0 = std::clamp(cy - reach, 0, std::max(h - 1, 0));
    const int y1 = std::clamp(cy + reach, 0, std::max(h - 1, 0));
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<float> depths(static_cast<std::size_t>(bw * bh), 1.0f);
    makeCurrent();
    drop_errors();
    // Rows of the block from the bottom up, as the GL counts them.
    glReadPixels(x0, h - 1 - y1, bw, bh, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    const bool read = glGetError() == GL_NO_ERROR;
    doneCurrent();
    if (!read) return std::nullopt;
    const auto depth_at = [&](int px, int py) {
        if (px < x0 || px > x1 || py < y0 || py > y1) return 1.0f;
        return depths[static_cast<std::size_t>((y1 - py) * bw + (px - x0))];
    };
    // Depth (0 to 1) of a few pixels' width: how far behind what is drawn a point may lie and
    // still count as seen (a vertex at a steep face, a point on a line one pixel wide).
    const double across = row_length(m_last_mvp[0]);
    const double deep = row_length(m_last_mvp[2]);
    // A model unit covers across * w / 2 pixels and deep / 2 of depth, so this is the depth of
    // four pixels' width. With across 0.02, deep 0.01 and w 1000 it is 0.04 / 20 = 0.002.
    const double slack = across > 0.0 ? 4.0 * deep / (across * std::max(w, 1)) : 1e-3;

    std::optional<std::array<float, 3>> best;
    // Distances are compared squared, which spares a root for every vertex.
    double best_distance = snap_pixels * snap_pixels;
    double best_depth = 2.0;
    const auto consider = [&](float sx, float sy, float sz) {
        const Vec4 clip = transform(m_last_mvp, {sx, sy, sz, 1.0f});
        // A point at or behind the eye has no usable projection; dividing by its w would mirror it
        // into the view.
        if (!(clip[3] > 0.0f)) return;
        const double nx = double(clip[0]) / clip[3], ny = double(clip[1]) / clip[3];
        const double nz = double(clip[2]) / clip[3];
        if (nz < -1.0 || nz > 1.0) return;
        const double px = (nx + 1.0) * 0.5 * w, py = (1.0 - ny) * 0.5 * h;
        const double dx = px - x, dy = py - y;
        const double distance = dx * dx + dy * dy;
        if (distance > best_distance) return;
        const double depth = (nz + 1.0) * 0.5;
        // Of points falling on the same spot, the one nearer the eye wins.
        if (distance == best_distance && best && depth >= best_depth) return;
        float nearest = 1.0f;
        const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
        // The nearest depth of the 3 by 3 pixels around the point decides. Pixels outside the
        // block read count as 1 and hide nothing.
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox)
                nearest = std::min(nearest, depth_at(ix + ox, iy + oy));
        }
        if (depth > double(nearest) + slack) return;  // hidden behind what is drawn there
        best = std::array<float, 3>{sx, sy, sz};
        best_distance = distance;
        best_depth = depth;
    };
    const auto& o = scene.offset;
    if ((draw_faces || draw_edges) && real_mesh(scene.STLmesh)) {
        const std::vector<float>& p = scene.STLmesh.positions;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) consider(p[i], p[i + 1], p[i + 2]);
    }
    // Rows carry the scene's offset, which is taken out before projecting and added back to the
    // result.
    const auto row_point = [&](const PathPoint& r) {
        consider(static_cast<float>(r.x) - o[0], static_cast<float>(r.y) - o[1],
                 static_cast<float>(r.z) - o[2]);
    };
    if (draw_paths && !scene.ecoords.empty()) {
        if (scene.path_filtered) {
            const PathRuns& runs = scene.shown_runs;
            for (std::size_t k = 0; k < runs.runs(); ++k) {
                const auto first = static_cast<std::size_t>(runs.first[k]);
                const auto count = static_cast<std::size_t>(runs.count[k]);
                // The second bound keeps a run that reaches past the end of the rows from reading
                // beyond them.
                for (std::size_t r = first; r < first + count && r < scene.ecoords.size(); ++r) {
                    row_point(scene.ecoords[r]);
                }
            }
        } else {
            for (const PathPoint& r : scene.ecoords) row_point(r);
        }
    }
    if (draw_rapids) {
        for (const PathPoint& r : m_rapids) row_point(r);
    }
    if (best) {
        return PickedPoint{
            {double((*best)[0]) + o[0], double((*best)[1]) + o[1], double((*best)[2]) + o[2]},
            true};
    }
    const float depth = depth_at(cx, cy);
    if (!(depth < 1.0f)) return std::nullopt;
    const std::optional<std::array<double, 3>> p =
        unproject(m_last_mvp, 2.0 * (cx + 0.5) / w - 1.0, 1.0 - 2.0 * (cy + 0.5) / h,
                  2.0 * double(depth) - 1.0);
    if (!p) return std::nullopt;
    return PickedPoint{{(*p)[0] + o[0], (*p)[1] + o[1], (*p)[2] + o[2]}, false};
}

void EZ_OpenGL_Frame::set_measure(std::vector<std::array<double, 3>> points)
{
    // Cut before comparing, so a longer list with the same first two points causes no repaint.
    if (points.size() > 2) points.resize(2);
    if (points == m_measure) return;
    m_measure = std::move(points);
    update();
}

// Runs within a frame, with its uniforms. One point is drawn as a dot, two also get a line between
// them; the legend follows even without points.
void EZ_OpenGL_Frame::draw_marks(const Uniforms& u)
{
    if (!m_measure.empty()) {
        // Two points at most, from client memory: nothing is allocated.
        float points[6] = {};
        for (std::size_t k = 0; k < m_measure.size(); ++k) {
            for (std::size_t a = 0; a < 3; ++a) {
                points[3 * k + a] = static_cast<float>(m_measure[k][a]) - scene.offset[a];
            }
        }
        begin_vertex_pass(points);
        glDisable(GL_DEPTH_TEST);  // over everything, as the tool marker
        set_pass_colour(u, marker_col());
        if (m_measure.size() == 2) {
            glLineWidth(2.0f);
            glDrawArrays(GL_LINES, 0, 2);
        }
        glPointSize(7.0f);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(m_measure.size()));
        glPointSize(1.0f);
        // Depth testing is turned back on for whatever is drawn next.
        glEnable(GL_DEPTH_TEST);
        end_vertex_pass();
        drop_errors();
    }
    draw_legend();
}

}  // namespace tessik
