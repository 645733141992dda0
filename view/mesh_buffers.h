#pragma once
// Filling a mesh's GL buffers on the thread that read it.
//
// Showing a big mesh copies its vertices, normals and edge index into the driver's memory, and
// fresh pages are slow: done on the window's thread, a million triangles stopped the window for a
// few hundred milliseconds after the read, most of it in first touches of the new stores. A
// MeshBufferFiller, made by the view on the window's thread, lets the reading thread fill the
// buffers in a context of its own that shares its objects with the view's. The filler is used
// through a scene's hand-over (view/scene_handover.h), which gives the buffers to the view
// together with the scene they were filled from.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QtGui/qopengl.h>

#include "stl/stl_reader.h"
#include "view/core/scene.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;

namespace tessik {

// Buffers filled from one scene, in the layout the view draws: the mesh's vertices as read (9
// floats a triangle), its per-vertex normals (9 signed 16-bit values a triangle), optionally the
// index of its distinct edges, and the scene's path array.
struct FilledMeshBuffers {
    GLuint vertex = 0;
    GLuint normal = 0;
    GLuint edge_index = 0;  // 0 when no edge index was given
    std::size_t edge_indices = 0;
    std::size_t triangles = 0;        // triangles filled
    GLuint path_vertex = 0;           // 0 when the scene has no path array
    QOpenGLContext* share = nullptr;  // the view's context they are shared with
};

// Makes `id`'s store the mesh's per-vertex normals (9 signed 16-bit values a triangle) for its
// first `triangles` triangles, a block of triangles at a time, so that no CPU copy of the whole
// normal array ever exists; false on a GL error. The view's own upload and the fillers use it.
bool fill_normal_store(QOpenGLFunctions& gl, GLuint id, const TriangleMesh& mesh,
                       std::size_t triangles);

// What the view and its fillers share: the surface a filling thread makes its context current
// on, and the view's context. The view clears both (under the lock) before it goes, so a fill
// never outlives them.
struct UploadTarget {
    std::mutex mutex;
    QOffscreenSurface* surface = nullptr;
    QOpenGLContext* share = nullptr;
};

class MeshBufferFiller {
  public:
    explicit MeshBufferFiller(std::shared_ptr<UploadTarget> target) : m_target(std::move(target)) {}

    // Any thread but the window's: fills the buffers of a scene built by build_arrays: its mesh's
    // (with the edge index from `edge_index` when given) and its path array. False, and nothing
    // kept, when the view has gone, a context cannot be had, the driver runs out of memory, or
    // `cancelled` is set by the end.
    bool fill_scene(const ViewScene& scene, const std::vector<std::uint32_t>* edge_index,
                    const std::atomic<bool>& cancelled);

    // The window's thread: the filled buffers, once.
    std::optional<FilledMeshBuffers> take();
    // The same without waiting for a fill in progress (or for the view's own use of the lock):
    // for a load that was cancelled, whose fill then sees the stop at its end and frees what it
    // made itself.
    std::optional<FilledMeshBuffers> take_unless_filling();

  private:
    std::shared_ptr<UploadTarget> m_target;
    std::optional<FilledMeshBuffers> m_filled;  // guarded by m_target->mutex
};

}  // namespace tessik
