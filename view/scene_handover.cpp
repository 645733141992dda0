// The hand-over of a scene built on a reading thread: the view takes the scene whole.

#include "view/scene_handover.h"

#include <utility>

#include "view/ez_opengl_frame.h"

namespace tessik {

SceneHandover::SceneHandover(EZ_OpenGL_Frame& view)
    : m_view(view), m_build(std::make_shared<SceneBuild>())
{
    m_build->lines = SceneLines{view.draw_faces, view.draw_edges, view.progressive};
}

void SceneHandover::show()
{
    if (m_shown) return;
    m_shown = true;
    m_view.show_scene(*m_build);
}

void EZ_OpenGL_Frame::show_scene(SceneBuild& build)
{
    const unsigned long next = scene.generation + 1;
    scene = std::move(build.scene);
    scene.generation = next;  // newer than anything drawn from the scene it replaces
    camera.reset(scene.radius());
    scene_changed();
}

}  // namespace tessik
