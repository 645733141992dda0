#pragma once
// EZ_OpenGL_Frame: the 3D view widget.
//
// A QOpenGLWidget with a compatibility-profile context (call set_default_gl_format() before the
// QApplication exists). Qt's initializeGL calls `initgl`, paintGL calls `redraw`.
//
// Frames are drawn on demand: nothing is drawn while nothing changes, and a change asks for one
// frame with update() (several requests before the frame coalesce into it). The view's own
// operations ask for it themselves; a caller that writes the public fields asks after writing:
//
//   view->DH += dx; view->mPanX -= dx; view->Vscale += 10;        // consumed by the next frame,
//   view->draw_faces = true;  view->update();                     // which update() asks for
//   view->set_tri_col(0, 255, 0, 255);                            // colours: RGBA ints 0..255
//   view->STLmesh = std::move(mesh); view->update_VBO();          // new scene, camera "iso0"
//   view->init_VBO();                                             // clear the scene
//   view->set_view("front");  view->resize(w, h);
//
// A frame applies a new background colour only after its clear, so a frame that changes it asks
// for one more.
//
// `initgl` (first context only) replaces the face and edge colours and the draw flags with their
// defaults; the widget then emits contextReady(), after which the shell must refresh once more
// (View_Refresh) to hand its own flags and colours back.
//
// Mouse and drop events: the view is an ordinary QWidget; the shell installs an event filter on
// it (and calls setAcceptDrops(true)) to receive presses, moves, wheel and drop events.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QOpenGLFunctions_2_0>
#include <QOpenGLWidget>

#include "gcode/path_point.h"
#include "stl/stl_reader.h"
#include "view/core/camera.h"
#include "view/core/path_lines.h"
#include "view/core/scene.h"
#include "view/scene_handover.h"

class QOffscreenSurface;

namespace tessik {

// Sets the default QSurfaceFormat the view needs: OpenGL 2.1, CompatibilityProfile with
// DeprecatedFunctions, a 24-bit depth buffer. Call it before constructing QApplication.
void set_default_gl_format();

class EZ_OpenGL_Frame : public QOpenGLWidget, protected QOpenGLFunctions_2_0 {
    Q_OBJECT

  public:
    // A view of width x height pixels. `animate` is the animation setting of the
    // drawing surface, kept as given; the view draws on demand whatever its value.
    explicit EZ_OpenGL_Frame(QWidget* parent = nullptr, int width = 580, int height = 460,
                             int animate = 1);
    ~EZ_OpenGL_Frame() override;

    EZ_OpenGL_Frame(const EZ_OpenGL_Frame&) = delete;
    EZ_OpenGL_Frame& operator=(const EZ_OpenGL_Frame&) = delete;

    // --- Core state (Qt-free, unit-tested); the public fields below refer into it. ---
    Camera camera;
    ViewScene scene;

    // --- Camera fields the shell writes: degrees, pixels, zoom steps. ---
    float& DH = camera.DH;
    float& DV = camera.DV;
    float& mPanX = camera.mPanX;
    float& mPanY = camera.mPanY;
    float& Vscale = camera.Vscale;

    // --- Scene inputs: set one, then call update_VBO. ---
    TriangleMesh& STLmesh = scene.STLmesh;
    PathPointList& ecoords = scene.ecoords;

    // --- Draw options and colours; colours are RGBA floats 0..1. ---
    bool draw_faces = true;
    bool draw_edges = false;
    bool draw_paths = true;
    bool draw_box = false;
    bool draw_axes = false;
    std::array<float, 4> tri_col{0.0f, 1.0f, 0.0f, 0.0f};
    std::array<float, 4> edge_col{0.0f, 0.0f, 1.0f, 0.0f};
    std::array<float, 4> back_col{0.0f, 0.0f, 0.0f, 0.0f};

    // The animation setting, kept as given; frames are drawn on demand (update()).
    int animate = 1;

    // The shader sources, kept for rebuilding the program (set by init_once).
    std::string vertex_shader_text;
    std::string fragment_shader_text;

    // --- Operations the shell calls. ---
    // Resets zoom, pan and orientation to a named view; default "iso" = "top".
    void set_view(std::string_view orientation = "iso");
    // Colour setters: each component divided by 255.0; not clamped.
    void set_tri_col(int r, int g, int b, int a);
    void set_edge_col(int r, int g, int b, int a);
    void set_back_color(int r, int g, int b, int a);
    void set_tri_col(const std::array<int, 4>& c) { set_tri_col(c[0], c[1], c[2], c[3]); }
    void set_edge_col(const std::array<int, 4>& c) { set_edge_col(c[0], c[1], c[2], c[3]); }
    void set_back_color(const std::array<int, 4>& c) { set_back_color(c[0], c[1], c[2], c[3]); }
    // Asks for a surface of w x h pixels; sizes below 1 become 1.
    using QOpenGLWidget::resize;
    void resize(int w, int h);
    // ecoords <- empty, STLmesh <- placeholder, rebuild.
    void init_VBO();
    // Rebuilds bounds, camera and arrays from STLmesh and ecoords; uploads the buffers at once
    // when the context exists (else when it arrives).
    void update_VBO();
    // A scene built on a reading thread is handed over with SceneHandover::show
    // (view/scene_handover.h).

    // --- Rapid moves of a G-code program, drawn only on request (view/frame_passes.cpp). ---
    // Polylines of rapid moves, rows as in ecoords (consecutive rows of one loop are joined),
    // never joined to the feed paths and not counted in the scene's bounds. With draw_rapids set
    // they are drawn dashed in rapid_col(). Replaced by set_rapids; init_VBO leaves them alone.
    bool draw_rapids = false;
    void set_rapids(PathPointList rows);
    const PathPointList& rapid_coords() const { return m_rapids; }
    // The colour of rapid moves: the edge colour at half its brightness, fully opaque.
    std::array<float, 4> rapid_col() const;

    // --- A program line picked out, and playback (view/program_pass.cpp). ---
    // Segments are those of the scene's path arrays (see view/core/path_lines.h). Changing any
    // of these costs one frame: ranges of the existing path buffer are drawn again in another
    // colour; nothing is rebuilt. A new scene (update_VBO, init_VBO) drops them.
    //
    // The highlighted runs, drawn over the paths in highlight_col and wider; and the tool
    // marker, a square point at `marker` (coordinates as in ecoords), in marker_col().
    std::array<float, 4> highlight_col{1.0f, 0.0f, 1.0f, 1.0f};
    void set_highlight_col(const std::array<int, 4>& c);
    void set_highlight(std::vector<SegmentRange> ranges,
                       std::optional<std::array<double, 3>> marker);
    void clear_highlight() { set_highlight({}, std::nullopt); }
    const std::vector<SegmentRange>& highlight() const { return m_highlight; }
    const std::optional<std::array<double, 3>>& marker() const { return m_marker; }
    // White on a dark background, black on a light one.
    std::array<float, 4> marker_col() const;
    // Playback: the first `drawn` segments in the edge colour, the others dimmed (dim_col());
    // empty draws every segment in the edge colour.
    void set_playback(std::optional<std::size_t> drawn);
    std::optional<std::size_t> playback() const { return m_playback; }
    std::array<float, 4> dim_col() const;
    // The path segment drawn nearest to the pixel `pos` of this widget (top-left origin),
    // within `max_pixels`, through the matrices of the last frame drawn; empty before any
    // frame or when none is that near.
    std::optional<std::size_t> segment_at(double x, double y, double max_pixels) const;
    // Where the last frame put the point (x, y, z), given as in ecoords; empty before any frame.
    std::optional<std::array<double, 2>> pixel_of(double x, double y, double z) const;

    // --- Hooks of the drawing surface; Qt calls them, tests may too. ---
    // First context only: init_once. Later calls change nothing.
    void initgl();
    // First-context initialisation: defaults, empty scene, shader sources, GL state, program.
    void init_once();
    // Compiles and links the shader program into `shader`; throws std::runtime_error
    // ("CompileShader Failed:\n<log>" or a link message) and leaves no program on failure.
    // Needs the context current.
    void Create_and_Compile_Shader();
    // Draws one frame with the context current.
    void redraw();

    // True once the first-context initialisation has begun.
    bool initialized = false;
    // The linked program, 0 when there is none.
    GLuint shader = 0;

  signals:
    // Emitted after initgl, once per new GL context: the shell refreshes its flags and colours.
    void contextReady();

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    GLuint CompileShader(GLenum type, const std::string& source);
    // Returns when the shader or program object's `status_name` is set; otherwise deletes the
    // object and throws std::runtime_error with `failure` followed by its info log, each read
    // through the object's own pair of queries.
    using StatusQuery = void (QOpenGLFunctions_2_0::*)(GLuint, GLenum, GLint*);
    using LogQuery = void (QOpenGLFunctions_2_0::*)(GLuint, GLsizei, GLsizei*, GLchar*);
    using Remove = void (QOpenGLFunctions_2_0::*)(GLuint);
    void require_status(GLuint object, GLenum status_name, StatusQuery status_query,
                        LogQuery log_query, Remove remove, const char* failure);
    void init_context();
    void sync_buffers();
    void upload_buffers();
    void fill_buffer(GLuint& id, const void* values, std::size_t bytes, GLenum target);
    void upload_edge_index();
    // Writes the index into a freshly sized, mapped GL store; false when the driver gives no
    // mapping or loses the store while mapped.
    bool write_mapped_edge_index(const MeshEdges& edges);
    void upload_mesh_buffers();
    void release_buffers();
    void release_gl_objects();

    // --- The hand-over of a scene built on a reading thread (view/scene_handover.cpp). ---
    friend class SceneHandover;
    // A filler of this view's buffers for the reading thread; null when the view has no context
    // yet or the platform cannot share one with another thread. Call on the window's thread.
    std::shared_ptr<MeshBufferFiller> mesh_buffer_filler();
    // Takes the build's scene, the buffers filled from it and its edge index; resets the camera.
    void show_scene(SceneBuild& build);
    // Installs buffers filled from the scene just taken in place of the view's own; false when
    // they belong to a context that has gone.
    bool install_filled_buffers(FilledMeshBuffers& filled);
    // Frees buffers filled for a build that is not shown, with this view's context current.
    void discard_filled_buffers(const std::optional<FilledMeshBuffers>& filled);
    void delete_filled_buffers(const FilledMeshBuffers& filled);
    // The edge index handed over with a scene, for the upload of that scene (generation) only.
    std::optional<std::vector<std::uint32_t>> m_adopted_edges;
    unsigned long m_adopted_generation = 0;
    // Set by install_filled_buffers for the upload that follows it: the mesh's (with the count
    // of its edge index, 0 for none) or the path array's buffer is already filled.
    bool m_mesh_filled = false;
    bool m_path_filled = false;
    std::size_t m_filled_edge_indices = 0;
    std::shared_ptr<UploadTarget> m_upload_target = std::make_shared<UploadTarget>();
    std::unique_ptr<QOffscreenSurface> m_upload_surface;

    // The uniform locations of one frame.
    struct Uniforms {
        GLint mvp = -1, mv = -1, light = -1, color = -1, const_color = -1, const_normal = -1,
              size = -1, offset = -1;
    };
    // The passes of a frame, in drawing order (view/frame_passes.cpp). The axes and box passes
    // return false on an OpenGL error, which ends the frame; the others drop their errors.
    void draw_faces_pass(const Uniforms& u);
    void draw_edges_pass(const Uniforms& u);
    void draw_paths_pass(const Uniforms& u);
    bool draw_axes_pass(const Uniforms& u);
    bool draw_box_pass(const Uniforms& u);
    void draw_rapids_pass(const Uniforms& u);
    // The paths pass of a playback: its two parts in two colours.
    void draw_playback_paths(const Uniforms& u, GLsizei path_vertices);
    void draw_highlight_pass(const Uniforms& u);

    // The set-up the passes share. A pass binds its arrays, sets its line width and colour,
    // draws, then unbinds and disables what it enabled.
    //
    // The mesh's vertex and normal arrays, with the offset the shader subtracts from its
    // vertices; unbind_mesh_arrays undoes them and puts the offset back to zero (the other
    // passes draw stored-shifted data).
    void bind_mesh_arrays(const Uniforms& u);
    void unbind_mesh_arrays(const Uniforms& u);
    // Vertices of 3 floats from `buffer` (0: from client memory at `client`) as the vertex
    // array; end_vertex_pass unbinds and disables it.
    void begin_vertex_pass(GLuint buffer, const void* client = nullptr);
    void end_vertex_pass();
    // One colour for what is drawn next: unlit, or lit by the mesh's normals.
    enum class Lighting { flat, lit };
    void set_pass_colour(const Uniforms& u, const std::array<float, 4>& colour,
                         Lighting lighting = Lighting::flat);
    // Clears pending OpenGL errors.
    void drop_errors();
    // glClearColor with back_col, which the next frame's clear then uses.
    void apply_back_col();

    struct Buffers {
        GLuint stl_vertex = 0, stl_normal = 0, edge_index = 0;
        GLuint path_vertex = 0, axis_vertex = 0, axis_color = 0, box_vertex = 0;
    };
    Buffers m_buffers;
    bool m_edges_ready = false;          // the edge index of the current scene is uploaded
    std::size_t m_edge_index_count = 0;  // indices in it: two per distinct edge
    unsigned long m_uploaded_generation = 0;
    bool m_buffers_valid = false;
    bool m_gl_ready = false;          // GL functions resolved for the current context
    bool m_back_col_set = false;      // a background colour was set before the context
    bool m_retried = false;           // the program was rebuilt once in this context
    bool m_failure_reported = false;  // "Redraw Failed" written in this context
    // The clear colour the GL holds (set at the end of each frame) and the one the current frame
    // cleared with: when they differ the background changed, and one more frame shows it.
    std::array<float, 4> m_clear_color{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> m_cleared_with{0.0f, 0.0f, 0.0f, 0.0f};
    PathPointList m_rapids;
    GLuint m_rapid_buffer = 0;
    GLsizei m_rapid_vertices = 0;
    bool m_rapids_uploaded = false;        // m_rapid_buffer matches m_rapids
    unsigned long m_rapid_generation = 0;  // the scene it was shifted for
    std::vector<SegmentRange> m_highlight;
    std::optional<std::array<double, 3>> m_marker;
    std::optional<std::size_t> m_playback;
    unsigned long m_marks_generation = 0;  // the scene the highlight and playback belong to
    Mat4 m_last_mvp{};                     // the matrices and size of the last frame drawn
    int m_last_width = 0, m_last_height = 0;
    bool m_have_frame = false;
};

}  // namespace tessik
