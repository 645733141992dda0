#pragma once
// A scene built on the thread that reads a design file, and its hand-over to the view.
//
// A big file's arrays and fresh driver memory would stop the window for a while once the read is
// done, so the reading thread builds the whole scene (ViewScene::build_arrays), the mesh's edge
// index when edges or outlines are drawn, and, where the platform allows it, the GL buffers the
// view draws from. The window's thread then hands it all to the view in one call:
//
//   SceneHandover handover(*view);            // window's thread, before the read starts
//   ... reading thread, with build = handover.build():
//   build->scene.STLmesh = read_mesh();       // or build->scene.ecoords = rows
//   build->scene.build_arrays();
//   build->edge_index = mesh_edge_index(build->scene.STLmesh);   // optional
//   build->fill_buffers(cancelled);           // optional; does nothing without a filler
//   ... window's thread, once the read has ended:
//   handover.show();                          // the view shows the scene; camera reset
//
// Ownership: the GL buffers filled for a build belong to its handover until show() gives them,
// together with the scene they were filled from, to the view. A handover that is destroyed
// without show() (a cancelled or failed load) frees them; a fill still running then sees the
// cancel and frees what it made itself. The reading thread shares only the build, so it may
// outlive the handover after a cancel.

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

class EZ_OpenGL_Frame;

// --- Filling the buffers on the reading thread ---------------------------------------------
//
// Showing a big mesh copies its vertices, normals and edge index into the driver's memory, and
// fresh pages are slow: done on the window's thread, a million triangles stopped the window for a
// few hundred milliseconds after the read, most of it in first touches of the new stores. A
// MeshBufferFiller, made by the view on the window's thread, lets the reading thread fill the
// buffers in a context of its own that shares its objects with the view's.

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

// --- The hand-over ------------------------------------------------------------------------

// What the reading thread builds for the view.
struct SceneBuild {
    ViewScene scene;
    // The index of the distinct edges of scene.STLmesh (mesh_edge_index), when built here; taken
    // by fill_buffers when it uploads it, else handed to the view with the scene.
    std::optional<std::vector<std::uint32_t>> edge_index;
    // Null when the view cannot have its buffers filled on another thread.
    std::shared_ptr<MeshBufferFiller> filler;

    // The reading thread: fills the view's buffers from the scene (and the edge index). False,
    // with nothing kept, when there is no filler, the view has gone, or `cancelled` is set.
    bool fill_buffers(const std::atomic<bool>& cancelled);
};

// The window's side of a build: made on the window's thread, shown or dropped there.
class SceneHandover {
  public:
    explicit SceneHandover(EZ_OpenGL_Frame& view);
    ~SceneHandover();
    SceneHandover(const SceneHandover&) = delete;
    SceneHandover& operator=(const SceneHandover&) = delete;

    // For the reading thread.
    const std::shared_ptr<SceneBuild>& build() const { return m_build; }

    // The view takes the scene with its buffers and edge index, as update_VBO would have built
    // them from the same inputs, and resets its camera. Once only.
    void show();

  private:
    EZ_OpenGL_Frame& m_view;
    std::shared_ptr<SceneBuild> m_build;
    bool m_shown = false;
};

}  // namespace tessik
