#pragma once
// A scene built on the thread that reads a design file, and its hand-over to the view.
//
// A big file's arrays, its mesh's line data and its stand-in take a while to build, so the
// reading thread builds the whole scene (ViewScene::build_arrays) and the window's thread then
// hands it to the view in one call:
//
//   SceneHandover handover(*view);            // window's thread, before the read starts
//   ... reading thread, with build = handover.build():
//   build->scene.STLmesh = read_mesh();       // or build->scene.ecoords = rows
//   build->scene.build_arrays(build->lines);
//   ... window's thread, once the read has ended:
//   handover.show();                          // the view shows the scene; camera reset
//
// The view draws from the scene's own arrays, so nothing of it lives in the driver: a build
// that is never shown (a cancelled or failed load) is simply dropped with its handover. The
// reading thread shares only the build, so it may outlive the handover after a cancel.

#include <memory>

#include "view/core/scene.h"

namespace tessik {

class EZ_OpenGL_Frame;

// What the reading thread builds for the view.
struct SceneBuild {
    ViewScene scene;
    // The mesh's line data the view's flags needed when the build began.
    SceneLines lines;
};

// The window's side of a build: made on the window's thread, shown or dropped there.
class SceneHandover {
  public:
    explicit SceneHandover(EZ_OpenGL_Frame& view);
    SceneHandover(const SceneHandover&) = delete;
    SceneHandover& operator=(const SceneHandover&) = delete;

    // For the reading thread.
    const std::shared_ptr<SceneBuild>& build() const { return m_build; }

    // The view takes the scene, as update_VBO would have built it from the same inputs, and
    // resets its camera. Once only.
    void show();

  private:
    EZ_OpenGL_Frame& m_view;
    std::shared_ptr<SceneBuild> m_build;
    bool m_shown = false;
};

}  // namespace tessik
