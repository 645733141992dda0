#include "view/ez_opengl_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/console_line.h"
#include "view/shaders.h"

#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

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
}

EZ_OpenGL_Frame::~EZ_OpenGL_Frame()
{
    {
        // A fill still running on a reading thread ends before the surface and context go.
        const std::lock_guard<std::mutex> lock(m_upload_target->mutex);
        m_upload_target->surface = nullptr;
        m_upload_target->share = nullptr;
    }
    m_upload_surface.reset();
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
    scene.init_VBO(camera);
    sync_buffers();
    update();
}

void EZ_OpenGL_Frame::update_VBO()
{
    scene.update_VBO(camera);
    sync_buffers();
    m_adopted_edges.reset();  // unused (edges off, or no context yet): built when needed
    update();
}

void EZ_OpenGL_Frame::adopt_edge_index(std::vector<std::uint32_t> index)
{
    m_adopted_edges = std::move(index);
    m_adopted_for = scene.STLmesh.vertices.data();
    m_adopted_triangles = scene.STLmesh.triangle_count();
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

void EZ_OpenGL_Frame::adopt_mesh_buffers(std::optional<FilledMeshBuffers> filled)
{
    std::optional<FilledMeshBuffers> previous;
    previous.swap(m_filled);
    discard_mesh_buffers(std::move(previous));
    m_filled = std::move(filled);
}

void EZ_OpenGL_Frame::discard_mesh_buffers(std::optional<FilledMeshBuffers> filled)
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

EZ_OpenGL_Frame::TakenBuffers EZ_OpenGL_Frame::take_filled_buffers(std::size_t triangles)
{
    TakenBuffers taken;
    std::optional<FilledMeshBuffers> filled;
    filled.swap(m_filled);
    if (!filled || filled->share != context()) return taken;  // another context's: gone with it
    if (filled->for_vertices == scene.STLmesh.vertices.data() && filled->triangles == triangles &&
        triangles > 0) {
        const GLuint old[3] = {m_buffers.stl_vertex, m_buffers.stl_normal, m_buffers.edge_index};
        glDeleteBuffers(3, old);
        m_buffers.stl_vertex = std::exchange(filled->vertex, 0);
        m_buffers.stl_normal = std::exchange(filled->normal, 0);
        m_buffers.edge_index = std::exchange(filled->edge_index, 0);
        taken.mesh = true;
        taken.edge_indices = filled->edge_indices;
    }
    if (filled->path_vertex != 0 && filled->for_path == scene.PATH_array.data() &&
        filled->path_floats == scene.PATH_array.size()) {
        if (m_buffers.path_vertex != 0) glDeleteBuffers(1, &m_buffers.path_vertex);
        m_buffers.path_vertex = std::exchange(filled->path_vertex, 0);
        taken.path = true;
    }
    delete_filled_buffers(*filled);  // what was not taken
    return taken;
}

void EZ_OpenGL_Frame::adopt_scene(ViewScene prepared, std::optional<FilledMeshBuffers> filled,
                                  std::optional<std::vector<std::uint32_t>> edge_index)
{
    const unsigned long next = scene.generation + 1;
    scene = std::move(prepared);
    scene.generation = next;  // newer than any buffers uploaded from the scene it replaces
    camera.reset(scene.radius());
    if (edge_index) adopt_edge_index(std::move(*edge_index));
    adopt_mesh_buffers(std::move(filled));
    sync_buffers();
    m_adopted_edges.reset();
    update();
}

// Fills the buffers now if a context exists (making it current when called from outside a GL
// callback); otherwise the next context uploads the arrays, which the scene keeps on the CPU.
void EZ_OpenGL_Frame::sync_buffers()
{
    if (!m_gl_ready || context() == nullptr) return;
    if (QOpenGLContext::currentContext() == context()) {
        upload_buffers();
        return;
    }
    makeCurrent();
    upload_buffers();
    doneCurrent();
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
}

std::string EZ_OpenGL_Frame::info_log(GLuint object, StatusQuery status_query, LogQuery log_query)
{
    GLint log_length = 0;
    (this->*status_query)(object, GL_INFO_LOG_LENGTH, &log_length);
    std::string log(static_cast<std::size_t>(std::max(log_length, 1)), '\0');
    GLsizei written = 0;
    (this->*log_query)(object, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    return log;
}

GLuint EZ_OpenGL_Frame::CompileShader(GLenum type, const std::string& source)
{
    const GLuint handle = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(handle, 1, &text, nullptr);
    glCompileShader(handle);
    GLint status = 0;
    glGetShaderiv(handle, GL_COMPILE_STATUS, &status);
    if (status != 1) {
        const std::string log = info_log(handle, &QOpenGLFunctions_2_0::glGetShaderiv,
                                         &QOpenGLFunctions_2_0::glGetShaderInfoLog);
        glDeleteShader(handle);
        throw std::runtime_error("CompileShader Failed:\n" + log);
    }
    return handle;
}

void EZ_OpenGL_Frame::Create_and_Compile_Shader()
{
    if (shader != 0) {
        glDeleteProgram(shader);
        shader = 0;
    }
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_shader_text);
    GLuint fragment = 0;
    try {
        fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_shader_text);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The shader objects are no longer needed once linked (or once the link failed).
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 1) {
        const std::string log = info_log(program, &QOpenGLFunctions_2_0::glGetProgramiv,
                                         &QOpenGLFunctions_2_0::glGetProgramInfoLog);
        glDeleteProgram(program);
        throw std::runtime_error("LinkProgram Failed:\n" + log);
    }
    shader = program;
}

void EZ_OpenGL_Frame::initializeGL()
{
    // A new context: whatever belonged to an earlier one was released when it went away.
    m_buffers = Buffers{};
    m_buffers_valid = false;
    m_clear_color = {0.0f, 0.0f, 0.0f, 0.0f};
    shader = 0;
    m_retried = false;
    m_failure_reported = false;
    m_gl_ready = initializeOpenGLFunctions();
    if (!m_gl_ready) {
        console_line("OpenGL 2.0 functions are not available in this context");
        return;
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        {
            // A fill on a reading thread ends first; later ones find no context to share.
            const std::lock_guard<std::mutex> lock(m_upload_target->mutex);
            m_upload_target->share = nullptr;
        }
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
    upload_buffers();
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

// --- Buffers -------------------------------------------------------------------------------

void EZ_OpenGL_Frame::fill_buffer(GLuint& id, const void* values, std::size_t bytes, GLenum target)
{
    if (id == 0) glGenBuffers(1, &id);
    glBindBuffer(target, id);
    // A new data store replaces the old one, which the driver frees with this context current.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), values, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
}

void EZ_OpenGL_Frame::upload_buffers()
{
    if (!m_gl_ready) return;
    const ViewScene& s = scene;
    const std::size_t triangles = s.triangle_count();

    // Buffers filled where the mesh was read need no upload here.
    const TakenBuffers taken = take_filled_buffers(triangles);
    if (taken.mesh) {
        m_edge_index_count = 0;
        m_edges_ready = false;
        if (m_buffers.edge_index != 0) {
            m_edge_index_count = taken.edge_indices;
            m_edges_ready = true;
        } else if (draw_edges || draw_faces) {
            upload_edge_index();
        }
    } else {
        upload_mesh_buffers();
    }

    if (taken.path) {
        // Filled where the scene was built.
    } else if (s.PATH_array.empty()) {
        if (m_buffers.path_vertex != 0) glDeleteBuffers(1, &m_buffers.path_vertex);
        m_buffers.path_vertex = 0;
    } else {
        fill_buffer(m_buffers.path_vertex, s.PATH_array.data(), s.PATH_array.size() * sizeof(float),
                    GL_ARRAY_BUFFER);
    }
    fill_buffer(m_buffers.axis_vertex, s.AXIS_vertices.data(), sizeof s.AXIS_vertices,
                GL_ARRAY_BUFFER);
    fill_buffer(m_buffers.axis_color, s.AXIS_colors.data(), sizeof s.AXIS_colors, GL_ARRAY_BUFFER);
    fill_buffer(m_buffers.box_vertex, s.BOX_vertices.data(), sizeof s.BOX_vertices,
                GL_ARRAY_BUFFER);
    m_uploaded_generation = s.generation;
    m_buffers_valid = true;
}

// The mesh's buffers from the scene: edge index, vertices and normals.
void EZ_OpenGL_Frame::upload_mesh_buffers()
{
    const ViewScene& s = scene;
    const std::size_t triangles = s.triangle_count();
    // The edge index first, while the mesh is the only big thing in memory: its working table is
    // the largest temporary of a load.
    m_edge_index_count = 0;
    m_edges_ready = false;
    if (m_buffers.edge_index != 0)
        fill_buffer(m_buffers.edge_index, nullptr, 0, GL_ELEMENT_ARRAY_BUFFER);
    if (draw_edges || draw_faces) upload_edge_index();

    // The mesh's vertices as read; the shader subtracts the offset.
    fill_buffer(m_buffers.stl_vertex, s.STLmesh.vertices.data(), triangles * 9 * sizeof(float),
                GL_ARRAY_BUFFER);

    // Normals straight into the GL store, a block at a time.
    if (m_buffers.stl_normal == 0) glGenBuffers(1, &m_buffers.stl_normal);
    drop_errors();
    fill_normal_store(*context()->functions(), m_buffers.stl_normal, s.STLmesh, triangles);
}

// Uploads the index of distinct edges: the one built where the mesh was read, else one found
// here and written straight into the GL store, so that no CPU copy of it is kept (it is only
// needed again for a new context, and then it is found again).
void EZ_OpenGL_Frame::upload_edge_index()
{
    m_edges_ready = true;
    m_edge_index_count = 0;
    try {
        std::vector<std::uint32_t> index;
        if (m_adopted_edges && m_adopted_for == scene.STLmesh.vertices.data() &&
            m_adopted_triangles == scene.STLmesh.triangle_count()) {
            index = std::move(*m_adopted_edges);
        } else {
            m_adopted_edges.reset();  // another mesh's: freed before this one's is found
            const MeshEdges edges(scene.STLmesh);
            if (write_mapped_edge_index(edges)) {
                m_edge_index_count = edges.index_size();
                return;
            }
            // No mapping: through a CPU copy.
            index.resize(edges.index_size());
            edges.write(index.data());
        }
        m_adopted_edges.reset();
        // A store the driver could not make draws nothing.
        drop_errors();
        fill_buffer(m_buffers.edge_index, index.data(), index.size() * sizeof(std::uint32_t),
                    GL_ELEMENT_ARRAY_BUFFER);
        if (glGetError() != GL_NO_ERROR) {
            drop_errors();
            console_line("Edges not drawn: not enough memory for the edge index");
            return;
        }
        m_edge_index_count = index.size();
    } catch (const std::bad_alloc&) {
        console_line("Edges not drawn: not enough memory for the edge index");
    }
}

bool EZ_OpenGL_Frame::write_mapped_edge_index(const MeshEdges& edges)
{
    const std::size_t values = edges.index_size();
    if (values == 0) return false;
    if (m_buffers.edge_index == 0) glGenBuffers(1, &m_buffers.edge_index);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers.edge_index);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(values * sizeof(std::uint32_t)),
                 nullptr, GL_STATIC_DRAW);
    bool written = false;
    if (void* store = glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY)) {
        edges.write(static_cast<std::uint32_t*>(store));
        // A store lost while mapped (GL_FALSE) is written again through a copy.
        written = glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) == GL_TRUE;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    drop_errors();
    return written;
}

void EZ_OpenGL_Frame::release_buffers()
{
    GLuint ids[] = {m_buffers.stl_vertex,  m_buffers.stl_normal,  m_buffers.edge_index,
                    m_buffers.path_vertex, m_buffers.axis_vertex, m_buffers.axis_color,
                    m_buffers.box_vertex};
    for (GLuint& id : ids)
        if (id != 0) glDeleteBuffers(1, &id);
    m_buffers = Buffers{};
    if (m_rapid_buffer != 0) glDeleteBuffers(1, &m_rapid_buffer);
    m_rapid_buffer = 0;
    m_rapids_uploaded = false;
    m_buffers_valid = false;
    m_edges_ready = false;
    m_edge_index_count = 0;
}

void EZ_OpenGL_Frame::release_gl_objects()
{
    if (m_filled && m_filled->share == context()) delete_filled_buffers(*m_filled);
    m_filled.reset();
    release_buffers();
    if (shader != 0) glDeleteProgram(shader);
    shader = 0;
}

// --- One frame -----------------------------------------------------------------------------

void EZ_OpenGL_Frame::redraw()
{
    if (!m_gl_ready) return;
    // Errors left over from outside the frame must not be taken for a failure of glUseProgram.
    drop_errors();

    // 1. The program; on failure: report once, rebuild the program at most once per
    //    context, and otherwise only clear to the background until a new context arrives.
    bool usable = shader != 0;
    if (usable) {
        glUseProgram(shader);
        usable = glGetError() == GL_NO_ERROR;
    }
    if (!usable) {
        if (!m_failure_reported) {
            console_line("Redraw Failed");
            m_failure_reported = true;
        }
        if (!m_retried) {
            m_retried = true;
            try {
                init_context();
            } catch (const std::exception& e) {
                console_line(e.what());
            }
        }
        glUseProgram(0);
        apply_back_col();
        m_cleared_with = m_clear_color;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        return;
    }
    if (!m_buffers_valid || m_uploaded_generation != scene.generation) upload_buffers();

    // 2.
    m_cleared_with = m_clear_color;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A surface without area shows only the clear.
    if (width() <= 0 || height() <= 0) {
        apply_back_col();
        glFlush();
        return;
    }

    // 3. Uniform locations, by name, every frame.
    Uniforms u;
    u.mvp = glGetUniformLocation(shader, "u_MVPMatrix");
    u.mv = glGetUniformLocation(shader, "u_MVMatrix");
    u.light = glGetUniformLocation(shader, "u_LightPos");
    u.color = glGetUniformLocation(shader, "a_Color");
    u.const_color = glGetUniformLocation(shader, "u_const_color");
    u.const_normal = glGetUniformLocation(shader, "u_const_normal");
    u.size = glGetUniformLocation(shader, "u_Size");
    u.offset = glGetUniformLocation(shader, "u_Offset");

    // 4-5. Light and camera step.
    const double radius = scene.radius();
    const CameraFrame frame = camera.step(radius, width(), height());
    m_last_mvp = frame.mvp;
    m_last_width = width();
    m_last_height = height();
    m_have_frame = true;
    glUniform3f(u.light, frame.light[0], frame.light[1], frame.light[2]);
    float column_major[16];
    to_column_major(frame.mv, column_major);
    glUniformMatrix4fv(u.mv, 1, GL_FALSE, column_major);
    to_column_major(frame.mvp, column_major);
    glUniformMatrix4fv(u.mvp, 1, GL_FALSE, column_major);

    // 6-7.
    glUniform1f(u.size, static_cast<float>(radius));
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
    apply_back_col();

    // 8. Passes, in this order. An error in the faces, edges or paths pass is dropped after its
    //    clean-up; one in the axes or box pass ends the frame there.
    if (draw_faces) draw_faces_pass(u);
    if (draw_edges || draw_faces) draw_edges_pass(u);
    if (draw_paths) draw_paths_pass(u);
    if (draw_rapids) draw_rapids_pass(u);
    if (draw_paths) draw_highlight_pass(u);
    if (draw_axes && !draw_axes_pass(u)) return;
    if (draw_box && !draw_box_pass(u)) return;

    // 9.
    glUniform1i(u.const_normal, 1);
    glUniform1i(u.const_color, 1);
    glUniform4f(u.color, 1.0f, 1.0f, 1.0f, 1.0f);
    glFlush();
}

// Each pass binds its buffers and sets its pointers, enables its arrays, sets width, flags and
// colour, draws, then unbinds and disables its arrays.

void EZ_OpenGL_Frame::draw_faces_pass(const Uniforms& u)
{
    const GLsizei triangle_vertices = static_cast<GLsizei>(scene.triangle_count() * 3);
    if (triangle_vertices == 0) return;
    bind_mesh_arrays(u);
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, 0);
    glUniform4f(u.color, tri_col[0], tri_col[1], tri_col[2], tri_col[3]);
    glDrawArrays(GL_TRIANGLES, 0, triangle_vertices);
    unbind_mesh_arrays(u);
    drop_errors();
}

// Edges in the edge colour, else (faces shown) the thin outline in the face colour: each distinct
// edge once, drawn from the face vertices and normals through the edge index.
void EZ_OpenGL_Frame::draw_edges_pass(const Uniforms& u)
{
    if (!m_edges_ready) upload_edge_index();
    if (m_edge_index_count == 0) return;
    const std::array<float, 4>& color = draw_edges ? edge_col : tri_col;
    bind_mesh_arrays(u);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers.edge_index);
    glLineWidth(draw_edges ? 1.5f : 0.001f);
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, 0);
    glUniform4f(u.color, color[0], color[1], color[2], color[3]);
    glDrawElements(GL_LINES, static_cast<GLsizei>(m_edge_index_count), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    unbind_mesh_arrays(u);
    drop_errors();
}

// The mesh's vertex and normal arrays, with the offset the shader subtracts from its vertices.
void EZ_OpenGL_Frame::bind_mesh_arrays(const Uniforms& u)
{
    glUniform3f(u.offset, scene.offset[0], scene.offset[1], scene.offset[2]);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.stl_vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.stl_normal);
    glNormalPointer(GL_SHORT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

// Clean-up of the faces and edges passes: unbind, then disable the normal and vertex arrays; the
// other passes draw stored-shifted data, so the offset goes back to zero.
void EZ_OpenGL_Frame::unbind_mesh_arrays(const Uniforms& u)
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glUniform3f(u.offset, 0.0f, 0.0f, 0.0f);
}

void EZ_OpenGL_Frame::draw_paths_pass(const Uniforms& u)
{
    const GLsizei path_vertices = static_cast<GLsizei>(scene.path_vertex_count());
    if (path_vertices == 0 || m_buffers.path_vertex == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.path_vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glLineWidth(0.1f);
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, 1);
    glUniform4f(u.color, edge_col[0], edge_col[1], edge_col[2], edge_col[3]);
    if (scene.path_filtered) {
        // Only the shown ranges (the segments of hidden layers are left out).
        if (!scene.path_firsts.empty()) {
            glMultiDrawArrays(GL_LINES, scene.path_firsts.data(), scene.path_counts.data(),
                              static_cast<GLsizei>(scene.path_firsts.size()));
        }
    } else if (m_playback && m_marks_generation == scene.generation) {
        draw_playback_paths(u, path_vertices);
    } else {
        glDrawArrays(GL_LINES, 0, path_vertices);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    drop_errors();
}

bool EZ_OpenGL_Frame::draw_axes_pass(const Uniforms& u)
{
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.axis_vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.axis_color);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glLineWidth(5.0f);
    glUniform1i(u.const_color, 0);
    glUniform1i(u.const_normal, 1);
    glDrawArrays(GL_LINES, 0, 6);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    return glGetError() == GL_NO_ERROR;
}

bool EZ_OpenGL_Frame::draw_box_pass(const Uniforms& u)
{
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers.box_vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glLineWidth(0.1f);
    glUniform1i(u.const_color, 1);
    glUniform1i(u.const_normal, 1);
    glUniform4f(u.color, 0.5f, 0.5f, 0.5f, 1.0f);
    glDrawArrays(GL_LINES, 0, 24);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    return glGetError() == GL_NO_ERROR;
}

void EZ_OpenGL_Frame::apply_back_col()
{
    glClearColor(back_col[0], back_col[1], back_col[2], back_col[3]);
    m_clear_color = back_col;
}

void EZ_OpenGL_Frame::drop_errors()
{
    // Bounded: a lost context can report an error on every call.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace tessik
