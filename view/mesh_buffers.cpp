/*
 * Uploads a scene's arrays into GL buffers through a temporary context that shares its objects
 * with the view's, and keeps the buffer ids until they are collected. fill_scene does the whole
 * upload under the target's mutex and sets m_filled only at the end, once every store has
 * succeeded. take and take_unless_filling move that result out under the same mutex, so a caller
 * gets a complete set or nothing. The buffers outlive the temporary context because the share
 * group keeps them.
 */
#include "view/mesh_buffers.h"

#include <algorithm>
#include <new>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "view/core/scene.h"

namespace tessik {

namespace {

// One store filled from `values`.
bool fill_store(QOpenGLFunctions& gl, GLuint id, GLenum target, const void* values,
                std::size_t bytes)
{
    gl.glBindBuffer(target, id);
    gl.glBufferData(target, static_cast<GLsizeiptr>(bytes), values, GL_STATIC_DRAW);
    gl.glBindBuffer(target, 0);
    // The error flag also holds errors from earlier calls, so this result is about this store only
    // if the flag was clear on entry.
    return gl.glGetError() == GL_NO_ERROR;
}

}  // namespace

bool fill_normal_store(QOpenGLFunctions& gl, GLuint id, const TriangleMesh& mesh,
                       std::size_t triangles)
{
    // Bounds the CPU copy to 16384 * 9 values of 2 bytes, 288 KiB. With 40000 triangles the blocks
    // start at 0, 16384 and 32768, and the last holds 7232.
    constexpr std::size_t kBlockTriangles = 16384;
    gl.glBindBuffer(GL_ARRAY_BUFFER, id);
    // A null source allocates the store without filling it; glBufferSubData can only write inside
    // a store that already has its size.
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
    // Ids not generated stay 0, which glDeleteBuffers ignores, so one delete call covers every
    // combination of optional buffers.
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
    // Catches a cancel that came during the edge or path upload. The ids are deleted while this
    // context is still current, and m_filled is left untouched.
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
    // Waits for a running fill, since fill_scene holds this mutex from start to end.
    const std::lock_guard<std::mutex> lock(m_target->mutex);
    std::optional<FilledMeshBuffers> filled;
    // Swapping with an empty optional clears m_filled, so a second call returns nothing and the
    // ids have one owner.
    filled.swap(m_filled);
    return filled;
}

std::optional<FilledMeshBuffers> MeshBufferFiller::take_unless_filling()
{
    std::unique_lock<std::mutex> lock(m_target->mutex, std::try_to_lock);
    std::optional<FilledMeshBuffers> filled;
    // Without the lock m_filled must not be read, so an empty result means either a busy mutex or
    // nothing filled.
    if (lock.owns_lock()) filled.swap(m_filled);
    return filled;
}

}  // namespace tessik
