// The hand-over of a scene built on a reading thread (view/scene_handover.h): the view takes the
// scene together with the buffers filled from it, so nothing has to be matched up afterwards.

#include "view/scene_handover.h"

#include <mutex>
#include <utility>

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include "view/ez_opengl_frame.h"

namespace tessik {

bool SceneBuild::fill_buffers(const std::atomic<bool>& cancelled)
{
    if (!filler) return false;
    const std::vector<std::uint32_t>* index = edge_index ? &*edge_index : nullptr;
    if (!filler->fill_scene(scene, index, cancelled)) return false;
    edge_index.reset();  // uploaded with the buffers
    return true;
}

SceneHandover::SceneHandover(EZ_OpenGL_Frame& view)
    : m_view(view), m_build(std::make_shared<SceneBuild>())
{
    m_build->filler = view.mesh_buffer_filler();
}

SceneHandover::~SceneHandover()
{
    // What a fill finished for a load that shows nothing (cancelled, failed). A fill still
    // running is not waited for: it sees the cancel at its end and frees what it made.
    if (!m_shown && m_build->filler) {
        m_view.discard_filled_buffers(m_build->filler->take_unless_filling());
    }
}

void SceneHandover::show()
{
    if (m_shown) return;
    m_shown = true;
    m_view.show_scene(*m_build);
}

std::shared_ptr<MeshBufferFiller> EZ_OpenGL_Frame::mesh_buffer_filler()
{
    QOpenGLContext* ctx = context();
    if (!m_gl_ready || ctx == nullptr || !QOpenGLContext::supportsThreadedOpenGL()) return nullptr;
    if (!m_upload_surface) {
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(ctx->format());
        surface->create();
        if (!surface->isValid()) return nullptr;
        m_upload_surface = std::move(surface);
    }
    {
        const std::lock_guard<std::mutex> lock(m_upload_target->mutex);
        m_upload_target->surface = m_upload_surface.get();
        m_upload_target->share = ctx;
    }
    return std::make_shared<MeshBufferFiller>(m_upload_target);
}

void EZ_OpenGL_Frame::show_scene(SceneBuild& build)
{
    std::optional<FilledMeshBuffers> filled =
        build.filler ? build.filler->take() : std::optional<FilledMeshBuffers>();
    const unsigned long next = scene.generation + 1;
    scene = std::move(build.scene);
    scene.generation = next;  // newer than any buffers uploaded from the scene it replaces
    camera.reset(scene.radius());
    m_adopted_edges = std::move(build.edge_index);
    build.edge_index.reset();
    m_adopted_generation = scene.generation;
    if (m_gl_ready && context() != nullptr) {
        const bool current = QOpenGLContext::currentContext() == context();
        if (!current) makeCurrent();
        if (filled) install_filled_buffers(*filled);
        upload_buffers();
        if (!current) doneCurrent();
    }
    // Unused (edges off, or no context yet): built when needed.
    m_adopted_edges.reset();
    update();
}

bool EZ_OpenGL_Frame::install_filled_buffers(FilledMeshBuffers& filled)
{
    // Buffers of an earlier context went with it.
    if (filled.share != context()) return false;
    if (filled.triangles > 0) {
        const GLuint old[3] = {m_buffers.stl_vertex, m_buffers.stl_normal, m_buffers.edge_index};
        glDeleteBuffers(3, old);
        m_buffers.stl_vertex = std::exchange(filled.vertex, 0);
        m_buffers.stl_normal = std::exchange(filled.normal, 0);
        m_buffers.edge_index = std::exchange(filled.edge_index, 0);
        m_filled_edge_indices = filled.edge_indices;
        m_mesh_filled = true;
    }
    if (filled.path_vertex != 0) {
        if (m_buffers.path_vertex != 0) glDeleteBuffers(1, &m_buffers.path_vertex);
        m_buffers.path_vertex = std::exchange(filled.path_vertex, 0);
        m_path_filled = true;
    }
    delete_filled_buffers(filled);  // what was not taken (a path scene's empty mesh stores)
    return true;
}

void EZ_OpenGL_Frame::discard_filled_buffers(const std::optional<FilledMeshBuffers>& filled)
{
    // Buffers of an earlier context went with it.
    if (!filled || !m_gl_ready || filled->share != context()) return;
    makeCurrent();
    delete_filled_buffers(*filled);
    doneCurrent();
}

void EZ_OpenGL_Frame::delete_filled_buffers(const FilledMeshBuffers& filled)
{
    const GLuint ids[4] = {filled.vertex, filled.normal, filled.edge_index, filled.path_vertex};
    glDeleteBuffers(4, ids);  // ids of 0 are ignored
}

}  // namespace tessik
