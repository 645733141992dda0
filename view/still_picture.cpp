// The whole picture of a big scene: drawn into an image of its own a slice at a time between the
// window's events, then copied into the frames (colour and depth, so the highlight is drawn over
// it as over a whole frame) until something changes.
//
// A slice draws the next elements of the frame's parts for about kSliceMilliseconds and waits for
// the driver to finish them, so the window answers between slices; the number of elements a slice
// takes follows the time the last one took. The picture is drawn with the camera frame of the
// frame that asked for it, so it is exactly the whole frame of that moment.

#include <algorithm>
#include <array>
#include <chrono>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QTimer>

#include "view/ez_opengl_frame.h"

namespace tessik {

EZ_OpenGL_Frame::PictureState EZ_OpenGL_Frame::picture_state(const CameraFrame& frame) const
{
    PictureState s;
    s.generation = scene.generation;
    s.shown_version = scene.shown_version;
    s.rapid_version = m_rapid_version;
    s.faces = draw_faces;
    s.edges = draw_edges;
    s.paths = draw_paths;
    s.box = draw_box;
    s.axes = draw_axes;
    s.rapids = draw_rapids;
    s.colours_version = m_colours_version;
    s.tri = tri_col;
    s.edge = edge_col;
    s.back = back_col;
    if (m_playback && m_marks_generation == scene.generation) s.playback = m_playback;
    s.ramped_version = m_ramped_version;
    s.ramp = m_face_ramp;
    s.width = width();
    s.height = height();
    s.mvp = frame.mvp;
    s.mv = frame.mv;
    s.light = frame.light;
    return s;
}

bool EZ_OpenGL_Frame::can_show_pictures()
{
    if (m_blit_support < 0) {
        m_blit_support = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects() &&
                                 QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()
                             ? 1
                             : 0;
    }
    return m_blit_support == 1;
}

bool EZ_OpenGL_Frame::ensure_picture_target(int w, int h)
{
    const QSize size(std::max(w, 1), std::max(h, 1));
    if (m_picture_target && m_picture_target->size() == size) return true;
    m_picture_target.reset();
    // The same attachments as the widget's own framebuffer, so colour and depth copy across.
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    auto target = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!target->isValid()) {
        m_blit_support = 0;  // draw whole frames from now on
        return false;
    }
    m_picture_target = std::move(target);
    return true;
}

void EZ_OpenGL_Frame::schedule_picture(const PictureState& state, const CameraFrame& frame,
                                       int delay_ms)
{
    if (m_picture.state == state && m_picture_timer->isActive()) {
        // Already on its way: a moving camera restarts the wait, anything else keeps it.
        if (delay_ms > 0 && !m_picture.started) m_picture_timer->start(delay_ms);
        return;
    }
    m_picture = Picture{};
    m_picture.state = state;
    m_picture.frame = frame;
    m_picture_timer->start(delay_ms);
}

void EZ_OpenGL_Frame::picture_timer_fired()
{
    if (!m_gl_ready || m_picture.complete || context() == nullptr) return;
    makeCurrent();
    const bool done = draw_picture_slice(std::chrono::milliseconds(kSliceMilliseconds));
    doneCurrent();
    if (done) {
        emit stillPictureReady();
        update();
    } else if (!m_picture.complete) {
        m_picture_timer->start(0);
    }
}

bool EZ_OpenGL_Frame::draw_picture_slice(std::chrono::milliseconds budget)
{
    const PictureState& state = m_picture.state;
    if (!can_show_pictures() || !ensure_picture_target(state.width, state.height)) return false;
    drop_errors();
    m_picture_target->bind();
    glViewport(0, 0, std::max(state.width, 1), std::max(state.height, 1));
    Uniforms u;
    begin_frame(u, m_picture.frame);
    if (!m_picture.started) {
        m_picture.started = true;
        m_picture.part = Part::faces;
        m_picture.next = 0;
        glClearColor(state.back[0], state.back[1], state.back[2], state.back[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(m_clear_color[0], m_clear_color[1], m_clear_color[2], m_clear_color[3]);
    }
    const Source source = whole_source();
    const auto started = std::chrono::steady_clock::now();
    // Each kind of element (triangles, lines) at the rate the last slices drew it: the slice
    // takes as many of the next part's as its time left allows.
    const double seconds = std::chrono::duration<double>(budget).count();
    double planned = 0.0;  // seconds of work taken on, by those rates
    std::array<std::size_t, 2> drawn{0, 0};
    while (m_picture.part != Part::end && planned < seconds) {
        const Part part = m_picture.part;
        // The highlight is drawn over the picture by every frame that shows it.
        const std::size_t size = part == Part::highlight ? 0 : part_size(part, source);
        if (m_picture.next >= size) {
            m_picture.part = static_cast<Part>(static_cast<int>(part) + 1);
            m_picture.next = 0;
            continue;
        }
        const std::size_t kind = part == Part::faces ? 0 : 1;
        const double rate = m_slice_rates[kind];
        const auto affordable =
            static_cast<std::size_t>(std::max((seconds - planned) * rate, 1000.0));
        const std::size_t count = std::min(size - m_picture.next, affordable);
        if (!draw_part(part, source, u, m_picture.next, count)) {
            m_picture.part = Part::end;  // an error of the axes or box pass ends the frame
            break;
        }
        m_picture.next += count;
        drawn[kind] += count;
        planned += static_cast<double>(count) / rate;
    }
    end_frame(u);
    glFinish();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (planned > 0.0 && took > 0.0) {
        // The slice took `took` for what the rates said would take `planned`: both rates are
        // corrected by that, each weighted by its share of the slice.
        const double correction = planned / took;
        for (std::size_t kind = 0; kind < 2; ++kind) {
            if (drawn[kind] == 0) continue;
            const double share = static_cast<double>(drawn[kind]) / m_slice_rates[kind] / planned;
            const double corrected = m_slice_rates[kind] * (1.0 + share * (correction - 1.0));
            m_slice_rates[kind] = std::clamp(corrected, 200'000.0, 200'000'000.0);
        }
    }
    m_picture_target->release();
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                                                     defaultFramebufferObject());
    m_picture.complete = m_picture.part == Part::end;
    return m_picture.complete;
}

bool EZ_OpenGL_Frame::show_picture()
{
    if (!m_picture_target) return false;
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    const QSize size = m_picture_target->size();
    drop_errors();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_picture_target->handle());
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    f->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                         GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    bool shown = glGetError() == GL_NO_ERROR;
    if (!shown) {
        // Depth formats that do not match: the colour alone, and what is drawn over it without
        // the picture's depth.
        f->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        shown = glGetError() == GL_NO_ERROR;
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    return shown;
}

void EZ_OpenGL_Frame::drop_picture()
{
    m_picture_timer->stop();
    m_picture = Picture{};
    m_have_last_state = false;
}

QImage EZ_OpenGL_Frame::still_picture()
{
    // A frame first: it takes the pending camera moves and, for a big scene, asks for the whole
    // picture of this moment, which is then drawn to its end here.
    QImage image = grabFramebuffer();
    if (!m_showing_stand_in || !m_gl_ready) return image;
    makeCurrent();
    m_picture_timer->stop();
    if (!m_picture.complete) {
        while (!draw_picture_slice(std::chrono::milliseconds(1000)) &&
               m_picture.part != Part::end && can_show_pictures()) {
        }
    }
    doneCurrent();
    return grabFramebuffer();
}

}  // namespace tessik
