// A program line picked out in the view, the tool marker and playback: ranges of the path buffer
// drawn again in another colour, so a change costs one frame and no rebuild.

#include <algorithm>

#include "view/ez_opengl_frame.h"

namespace tessik {

void EZ_OpenGL_Frame::set_highlight_col(const std::array<int, 4>& c)
{
    highlight_col = {static_cast<float>(c[0] / 255.0), static_cast<float>(c[1] / 255.0),
                     static_cast<float>(c[2] / 255.0), static_cast<float>(c[3] / 255.0)};
    update();
}

void EZ_OpenGL_Frame::set_highlight(std::vector<SegmentRange> ranges,
                                    std::optional<std::array<double, 3>> marker)
{
    if (ranges.empty() && !marker && m_highlight.empty() && !m_marker) return;
    m_highlight = std::move(ranges);
    m_marker = marker;
    m_marks_generation = scene.generation;
    update();
}

void EZ_OpenGL_Frame::set_playback(std::optional<std::size_t> drawn)
{
    if (drawn == m_playback && m_marks_generation == scene.generation) return;
    m_playback = drawn;
    m_marks_generation = scene.generation;
    update();
}

std::array<float, 4> EZ_OpenGL_Frame::marker_col() const
{
    const float brightness = 0.299f * back_col[0] + 0.587f * back_col[1] + 0.114f * back_col[2];
    return brightness < 0.5f ? std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}
                             : std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
}

std::array<float, 4> EZ_OpenGL_Frame::dim_col() const
{
    return {edge_col[0] * 0.25f, edge_col[1] * 0.25f, edge_col[2] * 0.25f, 1.0f};
}

std::optional<std::size_t> EZ_OpenGL_Frame::segment_at(double x, double y, double max_pixels) const
{
    if (!m_have_frame) return std::nullopt;
    return nearest_segment(scene.PATH_array.data(), scene.path_vertex_count() / 2, m_last_mvp,
                           m_last_width, m_last_height, x, y, max_pixels);
}

std::optional<std::array<double, 2>> EZ_OpenGL_Frame::pixel_of(double x, double y, double z) const
{
    if (!m_have_frame) return std::nullopt;
    return project_to_pixel(
        m_last_mvp, m_last_width, m_last_height, static_cast<float>(x) - scene.offset[0],
        static_cast<float>(y) - scene.offset[1], static_cast<float>(z) - scene.offset[2]);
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

}  // namespace tessik
