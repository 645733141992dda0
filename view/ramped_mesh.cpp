// A mesh shown in place of the scene's with its faces coloured along a ramp (the carved stock of
// a simulation): its hand-over into the scene, which keeps everything else of it, and the pass
// that draws its faces with their own program.

#include <algorithm>
#include <cmath>
#include <utility>

#include "view/ez_opengl_frame.h"

namespace tessik {

void EZ_OpenGL_Frame::show_ramped_mesh(RampedMesh mesh)
{
    // The mesh, its blocks and no line data: a ramped mesh draws none.
    scene.STLmesh = std::move(mesh.mesh);
    scene.triangle_blocks = std::move(mesh.blocks);
    std::vector<std::int16_t>().swap(scene.point_normals);
    std::vector<std::uint32_t>().swap(scene.edges);
    scene.has_point_normals = scene.has_edges = false;
    // Its stand-in beside the paths' stand-in, if the scene has one.
    if (!mesh.stand_in.empty()) {
        if (!scene.stand_in) scene.stand_in.emplace();
        SceneStandIn& in = *scene.stand_in;
        in.mesh = std::move(mesh.stand_in);
        in.blocks = std::move(mesh.stand_in_blocks);
        std::vector<std::int16_t>().swap(in.point_normals);
        std::vector<std::uint32_t>().swap(in.edges);
        in.has_mesh = true;
    } else if (scene.stand_in) {
        scene.stand_in->mesh = WeldedMesh{};
        scene.stand_in->has_mesh = false;
        if (!scene.stand_in->has_paths) scene.stand_in.reset();
    }
    m_ramp_values = std::move(mesh.values);
    m_stand_in_ramp_values = std::move(mesh.stand_in_values);
    m_ramp_value_end = mesh.value_end > 0.0f ? mesh.value_end : 1.0f;
    m_ramp_heights = {static_cast<float>(mesh.bottom), static_cast<float>(mesh.top)};
    m_ramp_sides = mesh.sides;
    m_ramped = true;
    ++m_ramped_version;
    drop_picture();
    update();
}

void EZ_OpenGL_Frame::drop_ramped_mesh()
{
    if (!m_ramped) return;
    scene.STLmesh = empty_placeholder_mesh();
    scene.triangle_blocks = index_block_ranges(scene.STLmesh.indices, kIndexBlockTriangles);
    if (scene.stand_in) {
        scene.stand_in->mesh = WeldedMesh{};
        std::vector<std::array<std::uint32_t, 2>>().swap(scene.stand_in->blocks);
        scene.stand_in->has_mesh = false;
        if (!scene.stand_in->has_paths) scene.stand_in.reset();
    }
    forget_ramped_mesh();
    drop_picture();
    update();
}

void EZ_OpenGL_Frame::forget_ramped_mesh()
{
    if (!m_ramped) return;
    m_ramped = false;
    std::vector<std::uint16_t>().swap(m_ramp_values);
    std::vector<std::uint16_t>().swap(m_stand_in_ramp_values);
    ++m_ramped_version;
}

void EZ_OpenGL_Frame::set_face_ramp(FaceRamp ramp)
{
    if (ramp == m_face_ramp) return;
    m_face_ramp = ramp;
    update();
}

bool EZ_OpenGL_Frame::draw_ramped_faces(const Source& source, std::size_t first, std::size_t count)
{
    if (m_ramp_shader == 0) return false;
    const GLuint program = m_ramp_shader;
    use_part_program(program, tri_col);
    const bool by_value = m_face_ramp == FaceRamp::value;
    glUniform1i(glGetUniformLocation(program, "u_Ramp"), by_value ? 1 : 0);
    glUniform2f(glGetUniformLocation(program, "u_Heights"), m_ramp_heights[0], m_ramp_heights[1]);
    // The attribute arrives as value / 65535; the ramp's t is value / value_end.
    glUniform1f(glGetUniformLocation(program, "u_ValueScale"), 65535.0f / m_ramp_value_end);
    const RampStops& stops = face_ramp_stops(m_face_ramp);
    glUniform3fv(glGetUniformLocation(program, "u_Stops"), 5, stops[0].data());
    glUniform1i(glGetUniformLocation(program, "u_Walls"), m_ramp_sides ? 1 : 0);
    if (m_ramp_sides) {
        const std::array<double, 4>& s = *m_ramp_sides;
        glUniform4f(glGetUniformLocation(program, "u_Sides"), float(s[0]), float(s[1]), float(s[2]),
                    float(s[3]));
        // A few steps of a float at the block's size: a wall's fragments lie in its plane.
        const double size = std::max({std::abs(s[0]), std::abs(s[1]), std::abs(s[2]),
                                      std::abs(s[3]), s[2] - s[0], s[3] - s[1]});
        glUniform1f(glGetUniformLocation(program, "u_SideTolerance"), float(size * 1e-5));
    }
    const GLint value = glGetAttribLocation(program, "a_Value");
    const std::vector<std::uint16_t>* values = source.ramp_values;
    const bool with_values = by_value && value >= 0 && values != nullptr &&
                             values->size() >= source.mesh->vertex_count() && !values->empty();
    if (with_values) {
        glVertexAttribPointer(static_cast<GLuint>(value), 1, GL_UNSIGNED_SHORT, GL_TRUE, 0,
                              values->data());
        glEnableVertexAttribArray(static_cast<GLuint>(value));
    } else if (value >= 0) {
        glVertexAttrib1f(static_cast<GLuint>(value), 0.0f);
    }
    glVertexPointer(3, GL_FLOAT, 0, source.mesh->positions.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    // The path runs on the carved surface (the tool's tip cuts the bottom of its groove): the
    // faces are set a little back, so the path drawn after them shows over them.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 2.0f);
    draw_triangles(source, first, count);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (with_values) glDisableVertexAttribArray(static_cast<GLuint>(value));
    glUseProgram(shader);
    drop_errors();
    return true;
}

}  // namespace tessik
