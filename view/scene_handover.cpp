// A scene built on a reading thread: its GL buffers filled there in a context shared with the
// view's, and its hand-over, in which the view takes the scene together with the buffers filled
// from it, so nothing has to be matched up afterwards.

#include "view/scene_handover.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// One store filled from `values`.
bool fill_store(QOpenGLFunctions& gl, GLuint id, GLenum target, const void* values,
                std::size_t bytes)
{
    gl.glBindBuffer(target, id);
    gl.glBufferData(target, static_cast<GLsizeiptr>(bytes), values, GL_STATIC_DRAW);
    gl.glBindBuffer(target, 0);
    return gl.glGetError() == GL_NO_ERROR;
}

}  // namespace

bool fill_normal_store(QOpenGLFunctions& gl, GLuint id, const TriangleMesh& mesh,
                       std::size_t triangles)
{
    constexpr std::size_t kBlockTriangles = 16384;
    gl.glBindBuffer(GL_ARRAY_BUFFER, id);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles * 9 * sizeof(std::int16_t)),
                    nullptr, GL_STATIC_DRAW);
    bool ok = gl.glGetError() == GL_NO_ERROR;
    if (ok && triangles > 0) {
        std::vector<std::int16_t> block(std::min(triangles, kBlockTriangles) * 9);
        for (std::size_t first = 0; first < triangles; first += kBlockTriangles) {
            const std::size_t count = std::min(kBlockTriangles, triangles - first);
            mesh_vertex_normals(mesh, first, count, block.data());
            gl.glBufferSubData(
                GL_ARRAY_BUFFER, static_cast<GLintptr>(first * 9 * sizeof(std::int16_t)),
                static_cast<GLsizeiptr>(count * 9 * sizeof(std::int16_t)), block.data());
        }
        ok = gl.glGetError() == GL_NO_ERROR;
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return ok;
}

bool MeshBufferFiller::fill_scene(const ViewScene& scene,
                                  const std::vector<std::uint32_t>* edge_index,
                                  const std::atomic<bool>& cancelled)
{
    // Held throughout: the view waits for a fill in progress before its surface and context go.
    const std::lock_guard<std::mutex> lock(m_target->mutex);
    if (m_target->surface == nullptr || m_target->share == nullptr || cancelled.load()) {
        return false;
    }
    QOpenGLContext context;
    context.setFormat(m_target->share->format());
    context.setShareContext(m_target->share);
    if (!context.create() || !context.makeCurrent(m_target->surface)) return false;
    QOpenGLFunctions& gl = *context.functions();
    // Errors a fresh context holds are not this fill's. Bounded: a context that was lost can
    // report an error on every call.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
    const TriangleMesh& mesh = scene.STLmesh;
    const SceneArray* path = &scene.PATH_array;

    FilledMeshBuffers filled;
    filled.triangles = mesh_drawn_triangles(mesh);
    filled.share = m_target->share;
    GLuint ids[4] = {0, 0, 0, 0};
    gl.glGenBuffers(2, ids);
    if (edge_index != nullptr) gl.glGenBuffers(1, &ids[2]);
    const bool with_path = !path->empty();
    if (with_path) gl.glGenBuffers(1, &ids[3]);
    filled.vertex = ids[0];
    filled.normal = ids[1];
    filled.edge_index = ids[2];
    filled.path_vertex = ids[3];
    bool ok = true;
    try {
        // A stop asked for between the stores ends the fill there.
        ok = fill_store(gl, filled.vertex, GL_ARRAY_BUFFER, mesh.vertices.data(),
                        filled.triangles * 9 * sizeof(float)) &&
             !cancelled.load() && fill_normal_store(gl, filled.normal, mesh, filled.triangles) &&
             !cancelled.load();
        if (ok && edge_index != nullptr) {
            ok = fill_store(gl, filled.edge_index, GL_ELEMENT_ARRAY_BUFFER, edge_index->data(),
                            edge_index->size() * sizeof(std::uint32_t));
            filled.edge_indices = edge_index->size();
        }
        if (ok && with_path) {
            ok = fill_store(gl, filled.path_vertex, GL_ARRAY_BUFFER, path->data(),
                            path->size() * sizeof(float));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Drawn from another context: the stores must be complete before this one lets go.
    gl.glFinish();
    if (!ok || cancelled.load()) {
        gl.glDeleteBuffers(4, ids);
        context.doneCurrent();
        return false;
    }
    context.doneCurrent();
    m_filled = filled;
    return true;
}

std::optional<FilledMeshBuffers> MeshBufferFiller::take()
{
    const std::lock_guard<std::mutex> lock(m_target->mutex);
    std::optional<FilledMeshBuffers> filled;
    filled.swap(m_filled);
    return filled;
}

std::optional<FilledMeshBuffers> MeshBufferFiller::take_unless_filling()
{
    std::unique_lock<std::mutex> lock(m_target->mutex, std::try_to_lock);
    std::optional<FilledMeshBuffers> filled;
    if (lock.owns_lock()) filled.swap(m_filled);
    return filled;
}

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
