// The view widget itself: its construction and end, the operations the shell calls, and the
// hooks of the drawing surface. The shader program, the hand-over of a scene built elsewhere, the
// frame's passes and the still picture of a big scene have files of their own
// (shader_program.cpp, scene_handover.cpp, frame_passes.cpp, still_picture.cpp).

#include "view/ez_opengl_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/console_line.h"
#include "view/shaders.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QTimer>

namespace tessik {

void set_default_gl_format()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Without DeprecatedFunctions a compatibility request may silently give a core context,
    // where the fixed-function inputs and client-state arrays do not exist (PLATFORM.md).
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

EZ_OpenGL_Frame::EZ_OpenGL_Frame(QWidget* parent, int w, int h, int animate_ms)
    : QOpenGLWidget(parent), animate(animate_ms)
{
    QOpenGLWidget::resize(std::max(w, 1), std::max(h, 1));
    m_picture_timer = new QTimer(this);
    m_picture_timer->setSingleShot(true);
    connect(m_picture_timer, &QTimer::timeout, this, &EZ_OpenGL_Frame::picture_timer_fired);
}

EZ_OpenGL_Frame::~EZ_OpenGL_Frame()
{
    m_picture_timer->stop();
    QOpenGLContext* ctx = context();
    if (ctx != nullptr) {
        // The context outlives this part of the object: stop its signal from reaching us, then
        // free the GL objects with the context current.
        disconnect(ctx, nullptr, this, nullptr);
        if (m_gl_ready) {
            makeCurrent();
            release_gl_objects();
            doneCurrent();
        }
    }
}

// --- Operations the shell calls ------------------------------------------------------------

void EZ_OpenGL_Frame::set_view(std::string_view orientation)
{
    camera.set_view(orientation);
    update();
}

void EZ_OpenGL_Frame::set_tri_col(int r, int g, int b, int a)
{
    tri_col = {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
               static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
    update();
}

void EZ_OpenGL_Frame::set_edge_col(int r, int g, int b, int a)
{
    edge_col = {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
    update();
}

void EZ_OpenGL_Frame::set_back_color(int r, int g, int b, int a)
{
    back_col = {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
    m_back_col_set = true;
    update();
}

void EZ_OpenGL_Frame::resize(int w, int h)
{
    // A size of zero or less is clamped to one pixel.
    QOpenGLWidget::resize(std::max(w, 1), std::max(h, 1));
    update();
}

void EZ_OpenGL_Frame::init_VBO()
{
    scene.init_VBO(camera, SceneLines{draw_faces, draw_edges, progressive && stand_ins});
    scene_changed();
}

void EZ_OpenGL_Frame::update_VBO()
{
    scene.update_VBO(camera, SceneLines{draw_faces, draw_edges, progressive && stand_ins});
    scene_changed();
}

void EZ_OpenGL_Frame::scene_changed()
{
    m_rapids_built = false;
    // What belonged to the last scene's rows.
    if (!m_facts.moves.empty() || !m_facts.colours.empty() || m_facts.program ||
        !m_facts.layers.empty()) {
        m_facts = PathFacts{};
        ++m_facts_version;
    }
    m_measure.clear();
    forget_ramped_mesh();
    drop_picture();
    update();
}

// --- Hooks of the drawing surface ----------------------------------------------------------

void EZ_OpenGL_Frame::initgl()
{
    if (!initialized) init_once();
}

void EZ_OpenGL_Frame::init_once()
{
    tri_col = {0.0f, 1.0f, 0.0f, 0.0f};
    edge_col = {0.0f, 0.0f, 1.0f, 0.0f};
    if (!m_back_col_set) {
        back_col = {0.0f, 0.0f, 0.0f, 0.0f};
        m_back_col_set = true;
    }
    draw_faces = true;
    draw_edges = false;
    draw_box = false;
    draw_axes = false;
    draw_paths = true;
    initialized = true;
    init_VBO();
    fragment_shader_text = shaders::kFragmentShader;
    vertex_shader_text = shaders::kVertexShader;
    DV = 0.0f;
    DH = 0.0f;
    init_context();
}

// The part of the initialisation that belongs to one GL context: state and program.
void EZ_OpenGL_Frame::init_context()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    Create_and_Compile_Shader();
    make_part_programs();
}

void EZ_OpenGL_Frame::initializeGL()
{
    // A new context: whatever belonged to an earlier one was released when it went away.
    m_picture_target.reset();
    m_picture = Picture{};
    m_blit_support = -1;
    m_clear_color = {0.0f, 0.0f, 0.0f, 0.0f};
    shader = 0;
    m_face_shader = m_line_shader = m_flat_shader = m_ramp_shader = 0;
    m_retried = false;
    m_failure_reported = false;
    m_gl_ready = initializeOpenGLFunctions();
    if (!m_gl_ready) {
        console_line("OpenGL 2.0 functions are not available in this context");
        return;
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (!m_gl_ready) return;
        makeCurrent();
        release_gl_objects();
        doneCurrent();
        m_gl_ready = false;
    });

    const bool first_context = !initialized;
    try {
        initgl();
        // A later context keeps the scene and settings; it only needs its GL state and program.
        if (!first_context) init_context();
    } catch (const std::exception& e) {
        console_line(e.what());
    }
    // Queued, so that the shell's refresh runs after this callback, outside the GL setup.
    QMetaObject::invokeMethod(
        this, [this] { emit contextReady(); }, Qt::QueuedConnection);
}

void EZ_OpenGL_Frame::paintGL()
{
    redraw();
    // The background colour set by this frame shows from the next one on.
    if (m_clear_color != m_cleared_with) update();
}

void EZ_OpenGL_Frame::release_gl_objects()
{
    m_picture_timer->stop();
    m_picture_target.reset();
    m_picture = Picture{};
    if (shader != 0) glDeleteProgram(shader);
    shader = 0;
    if (m_face_shader != 0) glDeleteProgram(m_face_shader);
    if (m_line_shader != 0) glDeleteProgram(m_line_shader);
    if (m_flat_shader != 0) glDeleteProgram(m_flat_shader);
    if (m_ramp_shader != 0) glDeleteProgram(m_ramp_shader);
    m_face_shader = m_line_shader = m_flat_shader = m_ramp_shader = 0;
}

}  // namespace tessik
