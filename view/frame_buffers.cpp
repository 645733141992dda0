// The view's GL buffers: made from the scene's arrays when the scene changes or a new context
// arrives, and released with the context. The mesh's vertices go up as read; its normals and its
// edge index are written straight into the GL stores, so no second CPU copy of them is kept.

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <QOpenGLContext>

#include "base/console_line.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

// Fills the buffers now if a context exists (making it current when called from outside a GL
// callback); otherwise the next context uploads the arrays, which the scene keeps on the CPU.
void EZ_OpenGL_Frame::sync_buffers()
{
    if (!m_gl_ready || context() == nullptr) return;
    if (QOpenGLContext::currentContext() == context()) {
        upload_buffers();
        return;
    }
    makeCurrent();
    upload_buffers();
    doneCurrent();
}

void EZ_OpenGL_Frame::fill_buffer(GLuint& id, const void* values, std::size_t bytes, GLenum target)
{
    if (id == 0) glGenBuffers(1, &id);
    glBindBuffer(target, id);
    // A new data store replaces the old one, which the driver frees with this context current.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), values, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
}

void EZ_OpenGL_Frame::upload_buffers()
{
    if (!m_gl_ready) return;
    const ViewScene& s = scene;
    const std::size_t triangles = s.triangle_count();

    // Buffers filled where the scene was built (install_filled_buffers, just before) need no
    // upload here.
    const bool mesh_filled = std::exchange(m_mesh_filled, false) && triangles > 0;
    const bool path_filled = std::exchange(m_path_filled, false);
    if (mesh_filled) {
        m_edge_index_count = 0;
        m_edges_ready = false;
        if (m_buffers.edge_index != 0) {
            m_edge_index_count = m_filled_edge_indices;
            m_edges_ready = true;
        } else if (draw_edges || draw_faces) {
            upload_edge_index();
        }
    } else {
        upload_mesh_buffers();
    }

    if (path_filled) {
        // Filled where the scene was built.
    } else if (s.PATH_array.empty()) {
        if (m_buffers.path_vertex != 0) glDeleteBuffers(1, &m_buffers.path_vertex);
        m_buffers.path_vertex = 0;
    } else {
        fill_buffer(m_buffers.path_vertex, s.PATH_array.data(), s.PATH_array.size() * sizeof(float),
                    GL_ARRAY_BUFFER);
    }
    fill_buffer(m_buffers.axis_vertex, s.AXIS_vertices.data(), sizeof s.AXIS_vertices,
                GL_ARRAY_BUFFER);
    fill_buffer(m_buffers.axis_color, s.AXIS_colors.data(), sizeof s.AXIS_colors, GL_ARRAY_BUFFER);
    fill_buffer(m_buffers.box_vertex, s.BOX_vertices.data(), sizeof s.BOX_vertices,
                GL_ARRAY_BUFFER);
    m_uploaded_generation = s.generation;
    m_buffers_valid = true;
}

// The mesh's buffers from the scene: edge index, vertices and normals.
void EZ_OpenGL_Frame::upload_mesh_buffers()
{
    const ViewScene& s = scene;
    const std::size_t triangles = s.triangle_count();
    // The edge index first, while the mesh is the only big thing in memory: its working table is
    // the largest temporary of a load.
    m_edge_index_count = 0;
    m_edges_ready = false;
    if (m_buffers.edge_index != 0)
        fill_buffer(m_buffers.edge_index, nullptr, 0, GL_ELEMENT_ARRAY_BUFFER);
    if (draw_edges || draw_faces) upload_edge_index();

    // The mesh's vertices as read; the shader subtracts the offset.
    fill_buffer(m_buffers.stl_vertex, s.STLmesh.vertices.data(), triangles * 9 * sizeof(float),
                GL_ARRAY_BUFFER);

    // Normals straight into the GL store, a block at a time.
    if (m_buffers.stl_normal == 0) glGenBuffers(1, &m_buffers.stl_normal);
    drop_errors();
    fill_normal_store(*context()->functions(), m_buffers.stl_normal, s.STLmesh, triangles);
}

// Uploads the index of distinct edges: the one built where the mesh was read, else one found
// here and written straight into the GL store, so that no CPU copy of it is kept (it is only
// needed again for a new context, and then it is found again).
void EZ_OpenGL_Frame::upload_edge_index()
{
    m_edges_ready = true;
    m_edge_index_count = 0;
    try {
        std::vector<std::uint32_t> index;
        if (m_adopted_edges && m_adopted_generation == scene.generation) {
            index = std::move(*m_adopted_edges);
        } else {
            m_adopted_edges.reset();  // another mesh's: freed before this one's is found
            const MeshEdges edges(scene.STLmesh);
            if (write_mapped_edge_index(edges)) {
                m_edge_index_count = edges.index_size();
                return;
            }
            // No mapping: through a CPU copy.
            index.resize(edges.index_size());
            edges.write(index.data());
        }
        m_adopted_edges.reset();
        // A store the driver could not make draws nothing.
        drop_errors();
        fill_buffer(m_buffers.edge_index, index.data(), index.size() * sizeof(std::uint32_t),
                    GL_ELEMENT_ARRAY_BUFFER);
        if (glGetError() != GL_NO_ERROR) {
            drop_errors();
            console_line("Edges not drawn: not enough memory for the edge index");
            return;
        }
        m_edge_index_count = index.size();
    } catch (const std::bad_alloc&) {
        console_line("Edges not drawn: not enough memory for the edge index");
    }
}

bool EZ_OpenGL_Frame::write_mapped_edge_index(const MeshEdges& edges)
{
    const std::size_t values = edges.index_size();
    if (values == 0) return false;
    if (m_buffers.edge_index == 0) glGenBuffers(1, &m_buffers.edge_index);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers.edge_index);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(values * sizeof(std::uint32_t)),
                 nullptr, GL_STATIC_DRAW);
    bool written = false;
    if (void* store = glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY)) {
        edges.write(static_cast<std::uint32_t*>(store));
        // A store lost while mapped (GL_FALSE) is written again through a copy.
        written = glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) == GL_TRUE;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    drop_errors();
    return written;
}

void EZ_OpenGL_Frame::release_buffers()
{
    GLuint ids[] = {m_buffers.stl_vertex,  m_buffers.stl_normal,  m_buffers.edge_index,
                    m_buffers.path_vertex, m_buffers.axis_vertex, m_buffers.axis_color,
                    m_buffers.box_vertex};
    for (GLuint& id : ids)
        if (id != 0) glDeleteBuffers(1, &id);
    m_buffers = Buffers{};
    if (m_rapid_buffer != 0) glDeleteBuffers(1, &m_rapid_buffer);
    m_rapid_buffer = 0;
    m_rapids_uploaded = false;
    m_buffers_valid = false;
    m_edges_ready = false;
    m_edge_index_count = 0;
    m_mesh_filled = m_path_filled = false;
}

void EZ_OpenGL_Frame::release_gl_objects()
{
    release_buffers();
    if (shader != 0) glDeleteProgram(shader);
    shader = 0;
}

}  // namespace tessik
