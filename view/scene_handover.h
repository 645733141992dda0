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
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "view/core/scene.h"
#include "view/mesh_buffers.h"

namespace tessik {

class EZ_OpenGL_Frame;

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
