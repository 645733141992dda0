// The rapid moves of a G-code program: their own buffer and pass, so that the feed paths and
// their buffers stay as they are when rapids are not asked for.

#include <vector>

#include "view/ez_opengl_frame.h"

namespace tessik {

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

    const std::array<float, 4> colour = rapid_col();
    glBindBuffer(GL_ARRAY_BUFFER, m_rapid_buffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glLineWidth(1.0f);
    // Dashes of 8 pixels on, 8 off.
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);  // the rows were shifted above
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, 1);
    glUniform4f(u.color, colour[0], colour[1], colour[2], colour[3]);
    glDrawArrays(GL_LINES, 0, m_rapid_vertices);
    glDisable(GL_LINE_STIPPLE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    drop_errors();
}

}  // namespace tessik
