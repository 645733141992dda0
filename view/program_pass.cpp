// A program line picked out in the view, the tool marker and playback, and picking a segment
// under the mouse. The passes that draw them (ranges of the path buffer drawn again in another
// colour, so a change costs one frame and no rebuild) are with the others in frame_passes.cpp.

#include "view/ez_opengl_frame.h"

namespace tessik {

void EZ_OpenGL_Frame::set_highlight_col(const std::array<int, 4>& c)
{
    // Bytes become shares of one: 255 gives 1.0 and 51 gives 0.2. Nothing is clamped, so the
    // caller keeps each value within 0 to 255.
    highlight_col = {static_cast<float>(c[0] / 255.0), static_cast<float>(c[1] / 255.0),
                     static_cast<float>(c[2] / 255.0), static_cast<float>(c[3] / 255.0)};
    update();
}

void EZ_OpenGL_Frame::set_highlight(std::vector<SegmentRange> ranges,
                                    std::optional<std::array<double, 3>> marker,
                                    std::vector<SegmentRange> rapid_ranges)
{
    // Clearing marks that are already clear costs no frame. Any other call redraws, even with the
    // same ranges, as they are not compared.
    if (ranges.empty() && !marker && rapid_ranges.empty() && m_highlight.empty() && !m_marker &&
        m_rapid_highlight.empty()) {
        return;
    }
    m_highlight = std::move(ranges);
    m_rapid_highlight = std::move(rapid_ranges);
    m_marker = marker;
    // Ties the marks to the scene they index into; set_playback compares and renews the same
    // stamp.
    m_marks_generation = scene.generation;
    update();
}

void EZ_OpenGL_Frame::set_playback(std::optional<std::size_t> drawn)
{
    // An unchanged count still goes through after a scene change, because the stamp has to be
    // renewed.
    if (drawn == m_playback && m_marks_generation == scene.generation) return;
    m_playback = drawn;
    m_marks_generation = scene.generation;
    update();
}

std::array<float, 4> EZ_OpenGL_Frame::marker_col() const
{
    // The weights sum to 1: a pure red background gives 0.299 and a white marker, a pure green one
    // 0.587 and a black marker.
    const float brightness = 0.299f * back_col[0] + 0.587f * back_col[1] + 0.114f * back_col[2];
    return brightness < 0.5f ? std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}
                             : std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
}

std::array<float, 4> EZ_OpenGL_Frame::dim_col() const
{
    // A quarter of the path colour, so 0.8 becomes 0.2; rapid_col keeps half. Alpha is fixed at 1.
    return {edge_col[0] * 0.25f, edge_col[1] * 0.25f, edge_col[2] * 0.25f, 1.0f};
}

std::optional<std::size_t> EZ_OpenGL_Frame::segment_at(double x, double y, double max_pixels) const
{
    if (!m_have_frame) return std::nullopt;
    // Projects with the matrix and size kept from the last frame, so the pick matches the picture
    // on screen and not a camera change still waiting to be drawn.
    return nearest_path_segment(scene.ecoords, scene.path_runs, scene.offset, m_last_mvp,
                                m_last_width, m_last_height, x, y, max_pixels);
}

std::optional<std::size_t> EZ_OpenGL_Frame::rapid_segment_at(double x, double y,
                                                             double max_pixels) const
{
    if (!m_have_frame || !draw_rapids || !m_rapids_built) return std::nullopt;
    // Six floats make a segment (two points of x, y, z), so 18 floats are 3 segments.
    return nearest_segment(m_rapid_pairs.data(), m_rapid_pairs.size() / 6, m_last_mvp, m_last_width,
                           m_last_height, x, y, max_pixels);
}

std::optional<std::array<double, 2>> EZ_OpenGL_Frame::pixel_of(double x, double y, double z) const
{
    if (!m_have_frame) return std::nullopt;
    // Each coordinate is narrowed to float before the offset is subtracted, the same order
    // draw_rapids_pass uses for its vertices.
    return project_to_pixel(
        m_last_mvp, m_last_width, m_last_height, static_cast<float>(x) - scene.offset[0],
        static_cast<float>(y) - scene.offset[1], static_cast<float>(z) - scene.offset[2]);
}

}  // namespace tessik
