// One frame of the view: the program, the clear, the camera's matrices, then the passes in their
// order (faces, edges, paths, rapids, the highlight and marker, axes, box), with the set-up the
// passes share. The rapids pass makes its buffer only when it is asked to draw (at the end).

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "base/console_line.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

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
    if (!m_buffers_valid || m_uploaded_generation != scene.generation) upload_buffers();

    // The clear uses the background colour the previous frame left in the GL.
    m_cleared_with = m_clear_color;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A surface without area shows only the clear.
    if (width() <= 0 || height() <= 0) {
        apply_back_col();
        glFlush();
        return;
    }

    // Uniform locations, by name, every frame.
    Uniforms u;
    u.mvp = glGetUniformLocation(shader, "u_MVPMatrix");
    u.mv = glGetUniformLocation(shader, "u_MVMatrix");
    u.light = glGetUniformLocation(shader, "u_LightPos");
    u.color = glGetUniformLocation(shader, "a_Color");
    u.const_color = glGetUniformLocation(shader, "u_const_color");
    u.const_normal = glGetUniformLocation(shader, "u_const_normal");
    u.size = glGetUniformLocation(shader, "u_Size");
    u.offset = glGetUniformLocation(shader, "u_Offset");

    // The light and the camera's matrices for this frame, kept for picking and projecting.
    const double radius = scene.radius();
    const CameraFrame frame = camera.step(radius, width(), height());
    m_last_mvp = frame.mvp;
    m_last_width = width();
    m_last_height = height();
    m_have_frame = true;
    glUniform3f(u.light, frame.light[0], frame.light[1], frame.light[2]);
    float column_major[16];
    to_column_major(frame.mv, column_major);
    glUniformMatrix4fv(u.mv, 1, GL_FALSE, column_major);
    to_column_major(frame.mvp, column_major);
    glUniformMatrix4fv(u.mvp, 1, GL_FALSE, column_major);

    // The scene's radius for the shader, no offset, and the background for the next clear.
    glUniform1f(u.size, static_cast<float>(radius));
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
    apply_back_col();

    // Passes, in this order. An error in the faces, edges or paths pass is dropped after its
    // clean-up; one in the axes or box pass ends the frame there.
    if (draw_faces) draw_faces_pass(u);
    if (draw_edges || draw_faces) draw_edges_pass(u);
    if (draw_paths) draw_paths_pass(u);
    if (draw_rapids) draw_rapids_pass(u);
    if (draw_paths) draw_highlight_pass(u);
    if (draw_axes && !draw_axes_pass(u)) return;
    if (draw_box && !draw_box_pass(u)) return;

    // The shader's inputs back to one flat white colour.
    glUniform1i(u.const_normal, 1);
    glUniform1i(u.const_color, 1);
    glUniform4f(u.color, 1.0f, 1.0f, 1.0f, 1.0f);
    glFlush();
}

// --- The shared set-up of the passes --------------------------------------------------------

void EZ_OpenGL_Frame::bind_mesh_arrays(const Uniforms& u)
{
    glUniform3f(u.offset, scene.offset[0], scene.offset[1], scene.offset[2]);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.stl_vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.stl_normal);
    glNormalPointer(GL_SHORT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

void EZ_OpenGL_Frame::unbind_mesh_arrays(const Uniforms& u)
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
}

void EZ_OpenGL_Frame::begin_vertex_pass(GLuint buffer, const void* client)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, 0, buffer != 0 ? nullptr : client);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::end_vertex_pass()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void EZ_OpenGL_Frame::set_pass_colour(const Uniforms& u, const std::array<float, 4>& colour,
                                      Lighting lighting)
{
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, lighting == Lighting::flat ? 1 : 0);
    glUniform4f(u.color, colour[0], colour[1], colour[2], colour[3]);
}

// --- The passes ----------------------------------------------------------------------------

void EZ_OpenGL_Frame::draw_faces_pass(const Uniforms& u)
{
    const GLsizei triangle_vertices = static_cast<GLsizei>(scene.triangle_count() * 3);
    if (triangle_vertices == 0) return;
    bind_mesh_arrays(u);
    set_pass_colour(u, tri_col, Lighting::lit);
    glDrawArrays(GL_TRIANGLES, 0, triangle_vertices);
    unbind_mesh_arrays(u);
    drop_errors();
}

// Edges in the edge colour, else (faces shown) the thin outline in the face colour: each distinct
// edge once, drawn from the face vertices and normals through the edge index.
void EZ_OpenGL_Frame::draw_edges_pass(const Uniforms& u)
{
    if (!m_edges_ready) upload_edge_index();
    if (m_edge_index_count == 0) return;
    bind_mesh_arrays(u);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers.edge_index);
    glLineWidth(draw_edges ? 1.5f : 0.001f);
    set_pass_colour(u, draw_edges ? edge_col : tri_col, Lighting::lit);
    glDrawElements(GL_LINES, static_cast<GLsizei>(m_edge_index_count), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    unbind_mesh_arrays(u);
    drop_errors();
}

void EZ_OpenGL_Frame::draw_paths_pass(const Uniforms& u)
{
    const GLsizei path_vertices = static_cast<GLsizei>(scene.path_vertex_count());
    if (path_vertices == 0 || m_buffers.path_vertex == 0) return;
    begin_vertex_pass(m_buffers.path_vertex);
    glLineWidth(0.1f);
    set_pass_colour(u, edge_col);
    if (scene.path_filtered) {
        // Only the shown ranges (the segments of hidden layers are left out).
        if (!scene.path_firsts.empty()) {
            glMultiDrawArrays(GL_LINES, scene.path_firsts.data(), scene.path_counts.data(),
                              static_cast<GLsizei>(scene.path_firsts.size()));
        }
    } else if (m_playback && m_marks_generation == scene.generation) {
        draw_playback_paths(u, path_vertices);
    } else {
        glDrawArrays(GL_LINES, 0, path_vertices);
    }
    end_vertex_pass();
    drop_errors();
}

// Called by the paths pass with the path buffer bound and the edge colour set.
void EZ_OpenGL_Frame::draw_playback_paths(const Uniforms& u, GLsizei path_vertices)
{
    const GLsizei drawn =
        static_cast<GLsizei>(std::min<std::size_t>(*m_playback * 2, std::size_t(path_vertices)));
    if (drawn > 0) glDrawArrays(GL_LINES, 0, drawn);
    if (drawn < path_vertices) {
        const std::array<float, 4> dim = dim_col();
        glUniform4f(u.color, dim[0], dim[1], dim[2], dim[3]);
        glDrawArrays(GL_LINES, drawn, path_vertices - drawn);
    }
}

void EZ_OpenGL_Frame::draw_highlight_pass(const Uniforms& u)
{
    if (m_marks_generation != scene.generation) return;
    const std::size_t segments = scene.path_vertex_count() / 2;
    if (!m_highlight.empty() && segments > 0 && m_buffers.path_vertex != 0) {
        begin_vertex_pass(m_buffers.path_vertex);
        glLineWidth(3.0f);
        set_pass_colour(u, highlight_col);
        for (const SegmentRange& range : m_highlight) {
            if (range.first >= segments) continue;
            const std::size_t count = std::min(range.count, segments - range.first);
            glDrawArrays(GL_LINES, static_cast<GLint>(range.first * 2),
                         static_cast<GLsizei>(count * 2));
        }
        end_vertex_pass();
        drop_errors();
    }
    if (m_marker) {
        // A point from client memory: one vertex is not worth a buffer.
        const float point[3] = {static_cast<float>((*m_marker)[0]) - scene.offset[0],
                                static_cast<float>((*m_marker)[1]) - scene.offset[1],
                                static_cast<float>((*m_marker)[2]) - scene.offset[2]};
        begin_vertex_pass(0, point);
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

// Each axis in its own colour, from the colour array.
bool EZ_OpenGL_Frame::draw_axes_pass(const Uniforms& u)
{
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.axis_color);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
    begin_vertex_pass(m_buffers.axis_vertex);
    glLineWidth(5.0f);
    glUniform1i(u.const_color, 0);
    glUniform1i(u.const_normal, 1);
    glDrawArrays(GL_LINES, 0, 6);
    end_vertex_pass();
    glDisableClientState(GL_COLOR_ARRAY);
    return glGetError() == GL_NO_ERROR;
}

bool EZ_OpenGL_Frame::draw_box_pass(const Uniforms& u)
{
    begin_vertex_pass(m_buffers.box_vertex);
    glLineWidth(0.1f);
    set_pass_colour(u, {0.5f, 0.5f, 0.5f, 1.0f});
    glDrawArrays(GL_LINES, 0, 24);
    end_vertex_pass();
    return glGetError() == GL_NO_ERROR;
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

// --- Rapid moves ---------------------------------------------------------------------------
//
// The rapid moves of a G-code program: their own buffer and pass, so that the feed paths and
// their buffers stay as they are when rapids are not asked for.

void EZ_OpenGL_Frame::set_rapids(PathPointList rows)
{
    m_rapids = std::move(rows);
    m_rapids_uploaded = false;
    update();
}

std::array<float, 4> EZ_OpenGL_Frame::rapid_col() const
{
    return {edge_col[0] * 0.5f, edge_col[1] * 0.5f, edge_col[2] * 0.5f, 1.0f};
}

void EZ_OpenGL_Frame::draw_rapids_pass(const Uniforms& u)
{
    // Line pairs of each polyline, shifted by the scene's offset like the paths; rebuilt when
    // the rows or the scene (and so the offset) change.
    if (!m_rapids_uploaded || m_rapid_generation != scene.generation) {
        std::vector<float> pairs;
        for_each_segment(m_rapids, [&](const PathPoint& a, const PathPoint& b) {
            for (const PathPoint* p : {&a, &b}) {
                pairs.push_back(static_cast<float>(p->x) - scene.offset[0]);
                pairs.push_back(static_cast<float>(p->y) - scene.offset[1]);
                pairs.push_back(static_cast<float>(p->z) - scene.offset[2]);
            }
        });
        m_rapid_vertices = static_cast<GLsizei>(pairs.size() / 3);
        if (m_rapid_vertices > 0) {
            fill_buffer(m_rapid_buffer, pairs.data(), pairs.size() * sizeof(float),
                        GL_ARRAY_BUFFER);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_rapids_uploaded = true;
        m_rapid_generation = scene.generation;
    }
    if (m_rapid_vertices == 0 || m_rapid_buffer == 0) return;

    begin_vertex_pass(m_rapid_buffer);
    glLineWidth(1.0f);
    // Dashes of 8 pixels on, 8 off.
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);  // the rows were shifted above
    set_pass_colour(u, rapid_col());
    glDrawArrays(GL_LINES, 0, m_rapid_vertices);
    glDisable(GL_LINE_STIPPLE);
    end_vertex_pass();
    drop_errors();
}

}  // namespace tessik
