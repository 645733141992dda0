// One frame of the view: the program, the clear, the camera's matrices, then the parts in their
// order (faces, their outline or the edges, paths, rapids, the highlight and marker, axes, box),
// with the set-up they share. A frame of a big scene draws its stand-in and leaves the whole
// picture to still_picture.cpp; every part can also be drawn a slice of its elements at a time.

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "base/console_line.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// The outline of the faces is drawn at this width (a hairline: the narrowest line the driver
// draws), the edges at 1.5 pixels.
constexpr float kOutlineWidth = 0.001f;
constexpr float kEdgeWidth = 1.5f;
// The bounding box is drawn this much of the depth range behind where it lies, so that paths and
// edges along it (a profile cut around the stock) are drawn over it: a few hundred steps of a
// 24-bit depth buffer, far less than any gap a picture shows.
constexpr float kBoxDepthBias = 2e-5f;

}  // namespace

void EZ_OpenGL_Frame::redraw()
{
    if (!m_gl_ready) return;
    // Errors left over from outside the frame must not be taken for a failure of glUseProgram.
    drop_errors();

    // The program; on failure: report once, rebuild the program at most once per context, and
    // otherwise only clear to the background until a new context arrives.
    bool usable = shader != 0;
    if (usable) {
        glUseProgram(shader);
        usable = glGetError() == GL_NO_ERROR;
    }
    if (!usable) {
        if (!m_failure_reported) {
            console_line("Redraw Failed");
            m_failure_reported = true;
        }
        if (!m_retried) {
            m_retried = true;
            try {
                init_context();
            } catch (const std::exception& e) {
                console_line(e.what());
            }
        }
        glUseProgram(0);
        apply_back_col();
        m_cleared_with = m_clear_color;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        return;
    }
    make_needed_lines();
    if (!m_rapids_built || m_rapid_generation != scene.generation) build_rapid_pairs();
    make_path_colours();

    // The clear uses the background colour the previous frame left in the GL.
    m_cleared_with = m_clear_color;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A surface without area shows only the clear.
    if (width() <= 0 || height() <= 0) {
        apply_back_col();
        glFlush();
        return;
    }

    // The light and the camera's matrices for this frame, kept for picking and projecting.
    const CameraFrame frame = camera.step(scene.radius(), width(), height());
    m_last_mvp = frame.mvp;
    m_last_width = width();
    m_last_height = height();
    m_have_frame = true;
    Uniforms u;
    begin_frame(u, frame);
    // The background for the next clear.
    apply_back_col();

    const bool big = scene.stand_in.has_value() ||
                     (draw_rapids && m_rapid_stand_in.segments() > 0) ||
                     scene.frame_cost(draw_faces, draw_edges, draw_paths) > kStandInThreshold;
    if (!big || !progressive || !can_show_pictures()) {
        m_showing_stand_in = false;
        draw_all_parts(whole_source(), u, true);
        draw_marks(u);
        end_frame(u);
        return;
    }

    const PictureState state = picture_state(frame);
    const bool moved = m_have_last_state &&
                       (state.mvp != m_last_state.mvp || state.mv != m_last_state.mv ||
                        state.width != m_last_state.width || state.height != m_last_state.height ||
                        state.playback != m_last_state.playback);
    m_last_state = state;
    m_have_last_state = true;
    if (m_picture.complete && m_picture.state == state && show_picture()) {
        // The whole picture, and what is drawn over it.
        m_showing_stand_in = false;
        draw_highlight_pass(u);
        draw_marks(u);
        end_frame(u);
        return;
    }
    // The stand-in now; the whole picture once the camera has been still for a moment, or at
    // once after any other change.
    m_showing_stand_in = true;
    // Without a stand-in (a view that makes none) only the background, until the whole picture
    // is drawn.
    if (scene.stand_in || m_rapid_stand_in.segments() > 0) {
        draw_all_parts(stand_in_source(), u, true);
    }
    draw_marks(u);
    end_frame(u);
    schedule_picture(state, frame, moved ? kStillMilliseconds : 0);
}

bool EZ_OpenGL_Frame::begin_frame(Uniforms& u, const CameraFrame& frame)
{
    glUseProgram(shader);
    // Uniform locations, by name, every frame.
    u.mvp = glGetUniformLocation(shader, "u_MVPMatrix");
    u.mv = glGetUniformLocation(shader, "u_MVMatrix");
    u.light = glGetUniformLocation(shader, "u_LightPos");
    u.color = glGetUniformLocation(shader, "a_Color");
    u.const_color = glGetUniformLocation(shader, "u_const_color");
    u.const_normal = glGetUniformLocation(shader, "u_const_normal");
    u.size = glGetUniformLocation(shader, "u_Size");
    u.offset = glGetUniformLocation(shader, "u_Offset");
    u.face_normal = glGetUniformLocation(shader, "u_face_normal");
    u.palette_colour = glGetUniformLocation(shader, "u_palette_colour");
    u.palette = glGetUniformLocation(shader, "u_palette");
    u.depth_bias = glGetUniformLocation(shader, "u_depth_bias");

    m_drawn_frame = frame;
    glUniform3f(u.light, frame.light[0], frame.light[1], frame.light[2]);
    float column_major[16];
    to_column_major(frame.mv, column_major);
    glUniformMatrix4fv(u.mv, 1, GL_FALSE, column_major);
    to_column_major(frame.mvp, column_major);
    glUniformMatrix4fv(u.mvp, 1, GL_FALSE, column_major);

    // The scene's radius for the shader, no offset.
    glUniform1f(u.size, static_cast<float>(scene.radius()));
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
    glUniform1i(u.face_normal, 0);
    glUniform1i(u.palette_colour, 0);
    glUniform1f(u.depth_bias, 0.0f);
    return true;
}

void EZ_OpenGL_Frame::end_frame(const Uniforms& u)
{
    // The shader's inputs back to one flat white colour.
    glUniform1i(u.const_normal, 1);
    glUniform1i(u.const_color, 1);
    glUniform1i(u.face_normal, 0);
    glUniform1i(u.palette_colour, 0);
    glUniform1f(u.depth_bias, 0.0f);
    glUniform4f(u.color, 1.0f, 1.0f, 1.0f, 1.0f);
    glFlush();
}

void EZ_OpenGL_Frame::draw_all_parts(const Source& source, const Uniforms& u, bool with_highlight)
{
    // An error in the faces, edges or paths pass is dropped after its clean-up; one in the axes
    // or box pass ends the frame there.
    for (int p = 0; p < static_cast<int>(Part::end); ++p) {
        const Part part = static_cast<Part>(p);
        if (part == Part::highlight && !with_highlight) continue;
        const std::size_t size = part_size(part, source);
        if (size == 0) continue;
        if (!draw_part(part, source, u, 0, size)) return;
    }
}

// --- What a frame draws from ----------------------------------------------------------------

EZ_OpenGL_Frame::Source EZ_OpenGL_Frame::whole_source() const
{
    Source s;
    s.mesh = &scene.STLmesh;
    s.point_normals = scene.has_point_normals ? &scene.point_normals : nullptr;
    s.edges = scene.has_edges ? &scene.edges : nullptr;
    s.blocks = &scene.triangle_blocks;
    s.outline = true;
    s.path_rows = &scene.ecoords;
    s.path_runs = scene.path_filtered ? &scene.shown_runs : &scene.path_runs;
    s.path_segments = s.path_runs->segments();
    s.path_filtered = scene.path_filtered;
    if (m_playback && m_marks_generation == scene.generation) s.playback_drawn = *m_playback;
    s.rapid_pairs = m_rapid_pairs.data();
    s.rapid_segments = m_rapid_pairs.size() / 6;
    if (!m_colours.empty()) s.path_classes = m_colours.row_class.data();
    s.ramped = m_ramped;
    s.ramp_values = &m_ramp_values;
    return s;
}

EZ_OpenGL_Frame::Source EZ_OpenGL_Frame::stand_in_source() const
{
    Source s = whole_source();
    if (scene.stand_in && scene.stand_in->has_mesh) {
        const SceneStandIn& in = *scene.stand_in;
        s.mesh = &in.mesh;
        s.point_normals = &in.point_normals;
        s.edges = in.edges.empty() ? nullptr : &in.edges;
        s.blocks = &in.blocks;
        // While the camera moves the faces go without their hairline outline.
        s.outline = false;
        s.ramp_values = &m_stand_in_ramp_values;
    }
    if (scene.stand_in && scene.stand_in->has_paths) {
        const PathStandIn& paths = scene.stand_in->paths;
        s.path_rows = nullptr;
        s.path_runs = nullptr;
        s.path_pairs = paths.pairs.data();
        s.path_segments = paths.segments();
        s.path_firsts = &scene.stand_in->path_firsts;
        s.path_counts = &scene.stand_in->path_counts;
        s.path_classes = m_colours.empty() || m_stand_in_classes.size() != 2 * paths.segments()
                             ? nullptr
                             : m_stand_in_classes.data();
        if (s.playback_drawn) {
            // The stand-in's segments whose full segments are all drawn.
            s.playback_drawn = static_cast<std::size_t>(
                std::upper_bound(paths.covered.begin(), paths.covered.end(),
                                 static_cast<std::uint32_t>(
                                     std::min<std::size_t>(*s.playback_drawn, 0xFFFFFFFFu))) -
                paths.covered.begin());
        }
    }
    if (m_rapid_stand_in.segments() > 0) {
        s.rapid_pairs = m_rapid_stand_in.pairs.data();
        s.rapid_segments = m_rapid_stand_in.segments();
    }
    return s;
}

std::size_t EZ_OpenGL_Frame::part_size(Part part, const Source& source) const
{
    const std::size_t triangles = source.mesh->triangle_count();
    const std::size_t edges = source.edges ? source.edges->size() / 2 : triangles;
    switch (part) {
        case Part::faces:
            return draw_faces ? triangles : 0;
        case Part::outline:
            return draw_faces && !draw_edges && source.outline && !source.ramped ? edges : 0;
        case Part::edges:
            return draw_edges && !source.ramped ? edges : 0;
        case Part::paths:
            return draw_paths ? source.path_segments : 0;
        case Part::rapids:
            return draw_rapids ? source.rapid_segments : 0;
        case Part::highlight:
            return draw_paths && m_marks_generation == scene.generation &&
                           (!m_highlight.empty() || !m_rapid_highlight.empty() || m_marker)
                       ? 1
                       : 0;
        case Part::axes:
            return draw_axes ? 1 : 0;
        case Part::box:
            return draw_box && scene.shown_bounds ? 1 : 0;
        case Part::end:
            break;
    }
    return 0;
}

bool EZ_OpenGL_Frame::draw_part(Part part, const Source& source, const Uniforms& u,
                                std::size_t first, std::size_t count)
{
    switch (part) {
        case Part::faces:
            if (source.ramped && draw_ramped_faces(source, first, count)) return true;
            if (m_face_shader != 0) {
                use_part_program(m_face_shader, tri_col);
                glVertexPointer(3, GL_FLOAT, 0, source.mesh->positions.data());
                glEnableClientState(GL_VERTEX_ARRAY);
                draw_triangles(source, first, count);
                glDisableClientState(GL_VERTEX_ARRAY);
                glUseProgram(shader);
                drop_errors();
                return true;
            }
            bind_mesh_arrays(u, source, false);
            set_pass_colour(u, tri_col, Lighting::face);
            draw_triangles(source, first, count);
            unbind_mesh_arrays(u);
            drop_errors();
            return true;
        case Part::outline:
        case Part::edges: {
            // Each distinct edge once when the mesh's edge index is at hand, otherwise the three
            // sides of every triangle (an edge of two triangles drawn twice, as it looks the
            // same); lit by the lines' point normals.
            const bool edges_shown = part == Part::edges;
            const bool lit = source.point_normals != nullptr;
            const bool own_program = lit && m_line_shader != 0;
            bind_mesh_arrays(u, source, lit);
            glLineWidth(edges_shown ? kEdgeWidth : kOutlineWidth);
            if (own_program) {
                use_part_program(m_line_shader, edges_shown ? edge_col : tri_col);
            } else {
                set_pass_colour(u, edges_shown ? edge_col : tri_col,
                                lit ? Lighting::lit : Lighting::flat);
            }
            if (source.edges != nullptr) {
                // The range of points these edges use: a driver that copies client arrays for a
                // draw copies that range, and the edges, ordered by their lower point, keep it
                // narrow for a slice.
                const std::uint32_t* pairs = source.edges->data() + 2 * first;
                std::uint32_t lo = pairs[0], hi = pairs[1];
                for (std::size_t k = 0; k < 2 * count; k += 2) {
                    lo = std::min(lo, pairs[k]);
                    hi = std::max(hi, pairs[k + 1]);
                }
                glDrawRangeElements(GL_LINES, lo, hi, static_cast<GLsizei>(2 * count),
                                    GL_UNSIGNED_INT, pairs);
            } else {
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                draw_triangles(source, first, count);
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            }
            if (own_program) glUseProgram(shader);
            unbind_mesh_arrays(u);
            drop_errors();
            return true;
        }
        case Part::paths:
            draw_path_range(u, source, first, count);
            return true;
        case Part::rapids:
            begin_vertex_pass(source.rapid_pairs);
            glLineWidth(1.0f);
            // Dashes of 8 pixels on, 8 off.
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0x00FF);
            begin_flat(u, rapid_col(), false);
            glDrawArrays(GL_LINES, static_cast<GLint>(2 * first), static_cast<GLsizei>(2 * count));
            glDisable(GL_LINE_STIPPLE);
            end_flat(u);
            drop_errors();
            return true;
        case Part::highlight:
            draw_highlight_pass(u);
            return true;
        case Part::axes: {
            // Each axis in its own colour, from the colour array.
            glColorPointer(4, GL_FLOAT, 0, scene.AXIS_colors.data());
            glEnableClientState(GL_COLOR_ARRAY);
            begin_vertex_pass(scene.AXIS_vertices.data());
            glLineWidth(5.0f);
            glUniform1i(u.const_color, 0);
            glUniform1i(u.const_normal, 1);
            glDrawArrays(GL_LINES, 0, 6);
            end_vertex_pass();
            glDisableClientState(GL_COLOR_ARRAY);
            return glGetError() == GL_NO_ERROR;
        }
        case Part::box:
            begin_vertex_pass(scene.BOX_vertices.data());
            glLineWidth(0.1f);
            set_pass_colour(u, {0.5f, 0.5f, 0.5f, 1.0f});
            // Just behind whatever lies on it.
            glUniform1f(u.depth_bias, kBoxDepthBias);
            glDrawArrays(GL_LINES, 0, 24);
            glUniform1f(u.depth_bias, 0.0f);
            end_vertex_pass();
            return glGetError() == GL_NO_ERROR;
        case Part::end:
            break;
    }
    return true;
}

void EZ_OpenGL_Frame::use_part_program(GLuint program, const std::array<float, 4>& colour)
{
    glUseProgram(program);
    const CameraFrame& frame = m_drawn_frame;
    float column_major[16];
    to_column_major(frame.mv, column_major);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_MVMatrix"), 1, GL_FALSE, column_major);
    to_column_major(frame.mvp, column_major);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_MVPMatrix"), 1, GL_FALSE, column_major);
    glUniform3f(glGetUniformLocation(program, "u_LightPos"), frame.light[0], frame.light[1],
                frame.light[2]);
    glUniform1f(glGetUniformLocation(program, "u_Size"), static_cast<float>(scene.radius()));
    glUniform3f(glGetUniformLocation(program, "u_Offset"), scene.offset[0], scene.offset[1],
                scene.offset[2]);
    glUniform4f(glGetUniformLocation(program, "a_Color"), colour[0], colour[1], colour[2],
                colour[3]);
}

// --- The shared set-up of the passes --------------------------------------------------------

void EZ_OpenGL_Frame::bind_mesh_arrays(const Uniforms& u, const Source& source, bool with_normals)
{
    glUniform3f(u.offset, scene.offset[0], scene.offset[1], scene.offset[2]);
    glVertexPointer(3, GL_FLOAT, 0, source.mesh->positions.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    if (with_normals) {
        glNormalPointer(GL_SHORT, 0, source.point_normals->data());
        glEnableClientState(GL_NORMAL_ARRAY);
    }
}

void EZ_OpenGL_Frame::unbind_mesh_arrays(const Uniforms& u)
{
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
}

void EZ_OpenGL_Frame::begin_vertex_pass(const void* vertices)
{
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::end_vertex_pass()
{
    glDisableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::set_pass_colour(const Uniforms& u, const std::array<float, 4>& colour,
                                      Lighting lighting)
{
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, lighting == Lighting::lit ? 0 : 1);
    glUniform1i(u.face_normal, lighting == Lighting::face ? 1 : 0);
    glUniform4f(u.color, colour[0], colour[1], colour[2], colour[3]);
}

void EZ_OpenGL_Frame::draw_triangles(const Source& source, std::size_t first, std::size_t count)
{
    if (count == 0) return;
    const WeldedMesh& mesh = *source.mesh;
    // The range of points these triangles use, from their blocks, so that a driver that copies
    // client arrays copies only those.
    GLuint lo = 0;
    GLuint hi = static_cast<GLuint>(std::max<std::size_t>(mesh.vertex_count(), 1) - 1);
    const std::vector<std::array<std::uint32_t, 2>>* blocks = source.blocks;
    const std::size_t b0 = first / kIndexBlockTriangles;
    const std::size_t b1 = (first + count - 1) / kIndexBlockTriangles;
    if (blocks != nullptr && b1 < blocks->size()) {
        lo = (*blocks)[b0][0];
        hi = (*blocks)[b0][1];
        for (std::size_t b = b0 + 1; b <= b1; ++b) {
            lo = std::min(lo, (*blocks)[b][0]);
            hi = std::max(hi, (*blocks)[b][1]);
        }
    }
    glDrawRangeElements(GL_TRIANGLES, lo, hi, static_cast<GLsizei>(3 * count), GL_UNSIGNED_INT,
                        mesh.indices.data() + 3 * first);
}

void EZ_OpenGL_Frame::begin_row_pass()
{
    // The rows' x, y, z as the vertices, shifted in the shader (begin_flat with the rows'
    // offset) as a mesh is: the same float subtraction a shifted copy of them would hold.
    glVertexPointer(3, GL_DOUBLE, sizeof(PathPoint), &scene.ecoords.front().x);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::begin_flat(const Uniforms& u, const std::array<float, 4>& colour,
                                 bool row_offset)
{
    const std::array<float, 3> offset =
        row_offset ? scene.offset : std::array<float, 3>{0.0f, 0.0f, 0.0f};
    if (m_flat_shader != 0) {
        use_part_program(m_flat_shader, colour);
        glUniform3f(glGetUniformLocation(m_flat_shader, "u_Offset"), offset[0], offset[1],
                    offset[2]);
        m_flat_colour = glGetUniformLocation(m_flat_shader, "a_Color");
    } else {
        set_pass_colour(u, colour);
        glUniform3f(u.offset, offset[0], offset[1], offset[2]);
        m_flat_colour = u.color;
    }
}

void EZ_OpenGL_Frame::flat_colour(const std::array<float, 4>& colour)
{
    glUniform4f(m_flat_colour, colour[0], colour[1], colour[2], colour[3]);
}

void EZ_OpenGL_Frame::end_flat(const Uniforms& u)
{
    if (m_flat_shader != 0) glUseProgram(shader);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::draw_row_strips(const PathRuns& runs, std::size_t first, std::size_t count)
{
    m_strip_firsts.clear();
    m_strip_counts.clear();
    runs.strips(first, count, m_strip_firsts, m_strip_counts);
    if (m_strip_firsts.empty()) return;
    glMultiDrawArrays(GL_LINE_STRIP, m_strip_firsts.data(), m_strip_counts.data(),
                      static_cast<GLsizei>(m_strip_firsts.size()));
}

void EZ_OpenGL_Frame::draw_path_range(const Uniforms& u, const Source& source, std::size_t first,
                                      std::size_t count)
{
    if (count == 0) return;
    // Coloured paths: each segment in the palette colour of the vertex it ends at.
    const auto classes = [&](const void* indices, bool on) {
        if (source.path_classes == nullptr) return;
        if (on) {
            glVertexAttribPointer(kClassAttribute, 1, GL_UNSIGNED_BYTE, GL_FALSE, 1, indices);
            glEnableVertexAttribArray(kClassAttribute);
        } else {
            glDisableVertexAttribArray(kClassAttribute);
        }
        use_palette(u, on);
    };
    // Coloured paths take their colours from the view's program (a palette entry a row); paths
    // of one colour are drawn by the paths' own program.
    const bool coloured = source.path_classes != nullptr;
    const auto begin_paths = [&](bool row_offset) {
        if (!coloured) {
            begin_flat(u, edge_col, row_offset);
            return;
        }
        set_pass_colour(u, edge_col);
        if (row_offset) glUniform3f(u.offset, scene.offset[0], scene.offset[1], scene.offset[2]);
        classes(source.path_classes, true);
    };
    const auto dim_paths = [&]() {
        if (!coloured) {
            flat_colour(dim_col());
            return;
        }
        classes(nullptr, false);
        const std::array<float, 4> dim = dim_col();
        glUniform4f(u.color, dim[0], dim[1], dim[2], dim[3]);
    };
    const auto end_paths = [&]() {
        if (!coloured) {
            end_flat(u);
            return;
        }
        classes(nullptr, false);
        glDisableClientState(GL_VERTEX_ARRAY);
        glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
    };
    if (source.path_runs != nullptr) {
        if (scene.ecoords.empty()) return;
        begin_row_pass();
        glLineWidth(0.1f);
        begin_paths(true);
        if (!source.path_filtered && source.playback_drawn) {
            // Playback: the segments drawn so far in the edge colour, the rest dimmed.
            const std::size_t split = std::min(*source.playback_drawn, source.path_segments);
            if (first < split)
                draw_row_strips(*source.path_runs, first, std::min(split - first, count));
            if (split < first + count) {
                dim_paths();
                const std::size_t from = std::max(first, split);
                draw_row_strips(*source.path_runs, from, first + count - from);
            }
        } else {
            draw_row_strips(*source.path_runs, first, count);
        }
        end_paths();
        drop_errors();
        return;
    }
    if (source.path_pairs == nullptr) return;
    begin_vertex_pass(source.path_pairs);
    glLineWidth(0.1f);
    begin_paths(false);
    const GLint v0 = static_cast<GLint>(2 * first);
    const GLint v1 = static_cast<GLint>(2 * (first + count));
    if (source.path_filtered) {
        // Only the shown ranges (the segments of hidden layers are left out), within this slice.
        const std::vector<std::int32_t>& firsts = *source.path_firsts;
        const std::vector<std::int32_t>& counts = *source.path_counts;
        for (std::size_t r = 0; r < firsts.size(); ++r) {
            const GLint a = std::max(v0, firsts[r]);
            const GLint b = std::min(v1, firsts[r] + counts[r]);
            if (a < b) glDrawArrays(GL_LINES, a, b - a);
        }
    } else if (source.playback_drawn) {
        const GLint split = static_cast<GLint>(
            std::min<std::size_t>(2 * *source.playback_drawn, 2 * source.path_segments));
        if (v0 < split) glDrawArrays(GL_LINES, v0, std::min(v1, split) - v0);
        if (split < v1) {
            dim_paths();
            const GLint from = std::max(v0, split);
            glDrawArrays(GL_LINES, from, v1 - from);
        }
    } else {
        glDrawArrays(GL_LINES, v0, v1 - v0);
    }
    end_paths();
    drop_errors();
}

void EZ_OpenGL_Frame::draw_highlight_pass(const Uniforms& u)
{
    if (!draw_paths || m_marks_generation != scene.generation) return;
    const std::size_t segments = scene.path_segment_count();
    if (!m_highlight.empty() && segments > 0) {
        begin_row_pass();
        glLineWidth(3.0f);
        begin_flat(u, highlight_col, true);
        for (const SegmentRange& range : m_highlight) {
            if (range.first >= segments) continue;
            draw_row_strips(scene.path_runs, range.first,
                            std::min(range.count, segments - range.first));
        }
        end_flat(u);
        drop_errors();
    }
    const std::size_t rapid_segments = m_rapid_pairs.size() / 6;
    if (draw_rapids && !m_rapid_highlight.empty() && rapid_segments > 0) {
        begin_vertex_pass(m_rapid_pairs.data());
        glLineWidth(3.0f);
        set_pass_colour(u, highlight_col);
        for (const SegmentRange& range : m_rapid_highlight) {
            if (range.first >= rapid_segments) continue;
            const std::size_t count = std::min(range.count, rapid_segments - range.first);
            glDrawArrays(GL_LINES, static_cast<GLint>(2 * range.first),
                         static_cast<GLsizei>(2 * count));
        }
        end_vertex_pass();
        drop_errors();
    }
    if (m_marker) {
        // A point from client memory: one vertex is not worth a buffer.
        const float point[3] = {static_cast<float>((*m_marker)[0]) - scene.offset[0],
                                static_cast<float>((*m_marker)[1]) - scene.offset[1],
                                static_cast<float>((*m_marker)[2]) - scene.offset[2]};
        begin_vertex_pass(point);
        glPointSize(7.0f);
        glDisable(GL_DEPTH_TEST);  // the marker shows even where the path passes in front of it
        set_pass_colour(u, marker_col());
        glDrawArrays(GL_POINTS, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glPointSize(1.0f);
        end_vertex_pass();
        drop_errors();
    }
}

void EZ_OpenGL_Frame::apply_back_col()
{
    glClearColor(back_col[0], back_col[1], back_col[2], back_col[3]);
    m_clear_color = back_col;
}

void EZ_OpenGL_Frame::drop_errors()
{
    // Bounded: a lost context can report an error on every call.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void EZ_OpenGL_Frame::make_needed_lines()
{
    // Line data made by the rebuild is there already; what a change of flags asks for later is
    // made here when the mesh is small enough to make it within a frame. A bigger mesh draws
    // its outline and edges from its triangles' sides instead (each side of two triangles
    // twice), and its stand-in's edges are small.
    constexpr std::size_t kLinesMadeInFrame = 2'000'000;
    // A ramped mesh draws no lines.
    if (m_ramped) return;
    const bool lines = draw_faces || draw_edges;
    try {
        if (lines && !scene.has_point_normals && scene.triangle_count() <= kLinesMadeInFrame) {
            scene.make_lines(SceneLines{true, draw_edges});
        }
        if (draw_edges && scene.stand_in && scene.stand_in->has_mesh &&
            scene.stand_in->edges.empty()) {
            scene.stand_in->edges = mesh_edge_index(scene.stand_in->mesh);
        }
    } catch (const std::bad_alloc&) {
        console_line("Edges not drawn from their index: not enough memory for it");
    }
}

// --- Rapid moves ---------------------------------------------------------------------------
//
// The rapid moves of a G-code program: their own array and pass, so that the feed paths stay as
// they are when rapids are not asked for.

void EZ_OpenGL_Frame::set_rapids(PathPointList rows)
{
    m_rapids = std::move(rows);
    m_rapids_built = false;
    ++m_rapid_version;
    update();
}

std::array<float, 4> EZ_OpenGL_Frame::rapid_col() const
{
    return {edge_col[0] * 0.5f, edge_col[1] * 0.5f, edge_col[2] * 0.5f, 1.0f};
}

void EZ_OpenGL_Frame::build_rapid_pairs()
{
    // Line pairs of each polyline, shifted by the scene's offset like the paths; rebuilt when
    // the rows or the scene (and so the offset) change.
    m_rapids_built = true;
    m_rapid_generation = scene.generation;
    const std::size_t segments = segment_count(m_rapids);
    m_rapid_pairs.resize(6 * segments);
    float* out = m_rapid_pairs.data();
    for_each_segment(m_rapids, [&](const PathPoint& a, const PathPoint& b) {
        for (const PathPoint* p : {&a, &b}) {
            *out++ = static_cast<float>(p->x) - scene.offset[0];
            *out++ = static_cast<float>(p->y) - scene.offset[1];
            *out++ = static_cast<float>(p->z) - scene.offset[2];
        }
    });
    m_rapid_stand_in = PathStandIn{};
    if (segments > kStandInSegments) {
        m_rapid_stand_in =
            reduce_paths(m_rapids, scene.offset, 2.0 * scene.radius(), kStandInSegments / 2);
    }
}

}  // namespace tessik
