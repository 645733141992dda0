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
// Big scenes. A scene whose whole frame costs more than a moment to draw (ViewScene::stand_in is
// set) is never drawn whole inside a frame: a frame draws the scene's stand-in at once, and the
// whole picture is drawn into an image of its own a slice at a time between the window's events
// (each slice a few tens of milliseconds), starting once the camera has been still for
// kStillMilliseconds (at once after any other change); the frames then show that picture until
// something changes again. So the window never waits long for a frame, and the still picture is
// exactly the one a whole frame would draw. still_picture() draws it at once, for a saved picture.
//
// Memory. The view draws the mesh and the paths from the scene's own arrays; it keeps no copy of
// them in the driver, which on a software renderer would be a second copy in the same memory.
//
// `initgl` (first context only) replaces the face and edge colours and the draw flags with their
// defaults; the widget then emits contextReady(), after which the shell must refresh once more
// (View_Refresh) to hand its own flags and colours back.
//
// Mouse and drop events: the view is an ordinary QWidget; the shell installs an event filter on
// it (and calls setAcceptDrops(true)) to receive presses, moves, wheel and drop events.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLWidget>

#include "gcode/path_point.h"
#include "stl/welded_mesh.h"
#include "view/core/camera.h"
#include "view/core/path_colours.h"
#include "view/core/path_lines.h"
#include "view/core/ramped_mesh.h"
#include "view/core/scene.h"
#include "view/scene_handover.h"

class QOpenGLFramebufferObject;
class QTimer;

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
    WeldedMesh& STLmesh = scene.STLmesh;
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
    // Rebuilds bounds, camera and arrays from STLmesh and ecoords (with the mesh's line data the
    // draw flags need now).
    void update_VBO();
    // A scene built on a reading thread is handed over with SceneHandover::show
    // (view/scene_handover.h).

    // The whole picture of the current state, drawn at once (a big scene too, however long it
    // takes), as the frames show it once the camera is still; null when there is no context or
    // drawing fails.
    QImage still_picture();
    // With `progressive` off every frame draws the whole scene, however long it takes (for
    // timing frames). With `stand_ins` off a big scene gets no stand-in, and its frames show only
    // its whole picture once drawn (for a picture drawn without a window to keep answering:
    // tessik render, whose still_picture() then draws it in slices, which bounds the driver's
    // memory for it).
    bool progressive = true;
    bool stand_ins = true;
    // True while the frames show the scene's stand-in rather than its whole picture.
    bool showing_stand_in() const { return m_showing_stand_in; }
    // How long the camera must be still before the whole picture of a big scene is drawn.
    static constexpr int kStillMilliseconds = 150;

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
    // of these costs one frame: ranges of the existing path array are drawn again in another
    // colour; nothing is rebuilt. A new scene (update_VBO, init_VBO) drops them.
    //
    // The highlighted runs, drawn over the paths in highlight_col and wider; and the tool
    // marker, a square point at `marker` (coordinates as in ecoords), in marker_col().
    std::array<float, 4> highlight_col{1.0f, 0.0f, 1.0f, 1.0f};
    void set_highlight_col(const std::array<int, 4>& c);
    // `rapid_ranges` are runs of the rapid moves' segments (segments of rapid_coords(), in
    // drawing order), highlighted too while the rapids are drawn.
    void set_highlight(std::vector<SegmentRange> ranges,
                       std::optional<std::array<double, 3>> marker,
                       std::vector<SegmentRange> rapid_ranges = {});
    void clear_highlight() { set_highlight({}, std::nullopt); }
    const std::vector<SegmentRange>& highlight() const { return m_highlight; }
    const std::vector<SegmentRange>& rapid_highlight() const { return m_rapid_highlight; }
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
    // The same for the rapid moves' segments, while they are drawn; empty otherwise.
    std::optional<std::size_t> rapid_segment_at(double x, double y, double max_pixels) const;
    // Where the last frame put the point (x, y, z), given as in ecoords; empty before any frame.
    std::optional<std::array<double, 2>> pixel_of(double x, double y, double z) const;

    // --- Colouring the paths (view/path_colours_pass.cpp, view/core/path_colours.h). ---
    // How the paths are coloured: `one` (the default) draws them in the edge colour as
    // designed; any other colouring draws each segment in the colour of its move's feed rate,
    // tool, height, kind of motion or (a drawing) its CAD colour, with a legend in the view's
    // top-left corner. A colouring the scene has nothing for draws as `one`, without a legend.
    // What it needs besides the rows comes with set_path_facts, for the scene shown then (a
    // new scene drops them); `unit` names the rows' length unit in the legend. Changing either
    // costs one pass over the rows at the next frame, and 1 byte a row while a colouring is on.
    void set_path_colouring(PathColouring colouring);
    PathColouring path_colouring() const { return m_colouring; }
    void set_path_facts(PathFacts facts, std::string unit);
    const PathFacts& path_facts() const { return m_facts; }
    // The legend the frames draw now; empty when the paths are in one colour.
    const PathLegend& path_legend() const { return m_colours.legend; }

    // --- The camera, fitted and zoomed (view/view_tools.cpp). ---
    // The box around what is drawn now (as ViewScene::BOUNDS, coordinates as in ecoords): the
    // mesh when faces or edges are drawn, the paths shown, the rapids when drawn; empty when
    // nothing is drawn.
    std::optional<std::array<double, 6>> drawn_bounds() const;
    // Zooms and pans so that what is drawn fills the view, keeping the orientation.
    void fit_view();
    // Zooms by `steps` (as Vscale counts them) about the pixel (x, y) of this widget: what it
    // shows stays under it.
    void zoom_about(float steps, double x, double y);

    // --- Points under the mouse and measuring (view/view_tools.cpp). ---
    // The model point drawn at pixel (x, y) of this widget (top-left origin), coordinates as in
    // ecoords, found from the depth the last frame left there: one pixel read back, whatever
    // the scene's size. Empty where it drew nothing (the background), before any frame and
    // without a context.
    std::optional<std::array<double, 3>> point_at(double x, double y);
    // A point picked for measuring at (x, y): the mesh vertex or path point drawn nearest to it
    // within `snap_pixels` and not hidden behind what is drawn there (`snapped`), else the
    // point under it as point_at finds it. Costs one pass over the points. Empty when there is
    // neither.
    struct PickedPoint {
        std::array<double, 3> at{};
        bool snapped = false;
    };
    std::optional<PickedPoint> pick_point(double x, double y, double snap_pixels);
    // The measured points (coordinates as in ecoords), drawn over everything in marker_col():
    // one point, or two joined by a line. Empty draws none.
    void set_measure(std::vector<std::array<double, 3>> points);
    const std::vector<std::array<double, 3>>& measure() const { return m_measure; }

    // --- A mesh with its faces coloured along a ramp (view/ramped_mesh.cpp). ---
    // Shows `mesh` as the scene's mesh (STLmesh, in place of what it held: normally the empty
    // placeholder of a G-code program's scene) without making a new scene: the camera, the
    // bounds, box and axes, the paths, playback and highlight all stay, and nothing of them is
    // rebuilt. Its faces are coloured by face_ramp() (view/core/ramped_mesh.h), lit as the faces
    // of any mesh, without an outline or edges; its stand-in, if it has one, is drawn while the
    // camera moves. Costs the hand-over only: build the mesh and prepare_ramped_mesh it on
    // another thread first. The next new scene (init_VBO, update_VBO, a SceneHandover) drops it.
    void show_ramped_mesh(RampedMesh mesh);
    // The scene's mesh back to the empty placeholder (nothing else changes); nothing happens
    // without a ramped mesh.
    void drop_ramped_mesh();
    bool has_ramped_mesh() const { return m_ramped; }
    // How the ramped mesh's faces are coloured; a change costs a frame, nothing is rebuilt.
    void set_face_ramp(FaceRamp ramp);
    FaceRamp face_ramp() const { return m_face_ramp; }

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
    // How many of the parts' own programs (faces, lines, paths, ramped faces) the current
    // context has; a part without one is drawn, as the same picture, by `shader`.
    int part_programs() const
    {
        return (m_face_shader != 0) + (m_line_shader != 0) + (m_flat_shader != 0) +
               (m_ramp_shader != 0);
    }
    // The linked program, 0 when there is none.
    GLuint shader = 0;

  signals:
    // Emitted after initgl, once per new GL context: the shell refreshes its flags and colours.
    void contextReady();
    // Emitted when the whole picture of a big scene has been drawn and is about to be shown.
    void stillPictureReady();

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
    void release_gl_objects();
    // Compiles and links a program from two sources; throws as Create_and_Compile_Shader does.
    GLuint link_program(const std::string& vertex_text, const std::string& fragment_text);
    // The programs of the faces and of the mesh's lines (shaders::kFaceVertexShader,
    // kLineVertexShader); 0 when one cannot be made, and that part is drawn by `shader`.
    void make_part_programs();
    GLuint m_face_shader = 0;
    GLuint m_line_shader = 0;
    GLuint m_flat_shader = 0;  // the paths'
    GLuint m_ramp_shader = 0;  // a ramped mesh's faces (shaders::kRampVertexShader)
    // Makes `program` current with the frame's matrices, light, radius, the scene's offset and
    // `colour`.
    void use_part_program(GLuint program, const std::array<float, 4>& colour);
    // The camera frame being drawn, for the faces' program.
    CameraFrame m_drawn_frame;

    // --- The hand-over of a scene built on a reading thread (view/scene_handover.cpp). ---
    friend class SceneHandover;
    // Takes the build's scene; resets the camera.
    void show_scene(SceneBuild& build);
    // A new scene: what belonged to the last one (marks, pictures) is dropped.
    void scene_changed();

    // The uniform locations of one frame.
    struct Uniforms {
        GLint mvp = -1, mv = -1, light = -1, color = -1, const_color = -1, const_normal = -1,
              size = -1, offset = -1, face_normal = -1, palette_colour = -1, palette = -1,
              depth_bias = -1;
    };
    // The vertex attribute of a row's palette index (bound before the program is linked).
    static constexpr GLuint kClassAttribute = 1;

    // What one frame draws from: the whole scene or its stand-in (view/frame_passes.cpp).
    struct Source {
        const WeldedMesh* mesh = nullptr;
        const std::vector<std::int16_t>* point_normals = nullptr;  // null: lines unlit-ready
        const std::vector<std::uint32_t>* edges = nullptr;         // null: edges from triangles
        const std::vector<std::array<std::uint32_t, 2>>* blocks = nullptr;
        bool outline = true;  // the face-coloured outline (the whole picture only)
        // Paths: the rows themselves drawn as strips (the whole scene: `path_runs`, the shown
        // ones when filtered), or line pairs (a stand-in: `path_pairs`, and when filtered only
        // the vertex ranges path_firsts/path_counts).
        const PathPointList* path_rows = nullptr;
        const PathRuns* path_runs = nullptr;
        const float* path_pairs = nullptr;
        std::size_t path_segments = 0;
        bool path_filtered = false;
        const std::vector<std::int32_t>* path_firsts = nullptr;
        const std::vector<std::int32_t>* path_counts = nullptr;
        // Playback: the segments of path_pairs drawn in the edge colour (the rest dimmed), or
        // none (all in the edge colour).
        std::optional<std::size_t> playback_drawn;
        const float* rapid_pairs = nullptr;
        std::size_t rapid_segments = 0;
        // Colouring: a palette index per row (with path_runs) or per pair vertex (with
        // path_pairs); null draws the edge colour.
        const std::uint8_t* path_classes = nullptr;
        // A ramped mesh: its faces coloured along the ramp, with these values of its points.
        bool ramped = false;
        const std::vector<std::uint16_t>* ramp_values = nullptr;
    };
    Source whole_source() const;
    Source stand_in_source() const;

    // The parts of a frame in drawing order; each may be drawn in slices of its elements.
    enum class Part { faces, outline, edges, paths, rapids, highlight, axes, box, end };
    // How many elements (triangles, edges, segments) a part draws from `source`; 0 when it
    // draws nothing in the current state.
    std::size_t part_size(Part part, const Source& source) const;
    // Draws elements [first, first + count) of a part; false when an OpenGL error of the axes or
    // box pass ends the frame.
    bool draw_part(Part part, const Source& source, const Uniforms& u, std::size_t first,
                   std::size_t count);
    // The set-up every frame and slice starts with: program, uniforms of the camera frame.
    bool begin_frame(Uniforms& u, const CameraFrame& frame);
    void end_frame(const Uniforms& u);
    // Draws every part of `source` at once.
    void draw_all_parts(const Source& source, const Uniforms& u, bool with_highlight);

    // The set-up the passes share. A pass binds its arrays, sets its line width and colour,
    // draws, then unbinds and disables what it enabled.
    void bind_mesh_arrays(const Uniforms& u, const Source& source, bool with_normals);
    void unbind_mesh_arrays(const Uniforms& u);
    void begin_vertex_pass(const void* vertices);
    void end_vertex_pass();
    // One colour for what is drawn next: unlit, lit by the lines' point normals, or lit by the
    // face's own normal (triangles only).
    enum class Lighting { flat, lit, face };
    void set_pass_colour(const Uniforms& u, const std::array<float, 4>& colour,
                         Lighting lighting = Lighting::flat);
    // Triangles [first, first + count) of the mesh, with the range of points they use.
    void draw_triangles(const Source& source, std::size_t first, std::size_t count);

    void draw_path_range(const Uniforms& u, const Source& source, std::size_t first,
                         std::size_t count);
    // Segments [first, first + count) of `runs`, as strips of the scene's rows (their array
    // bound, the scene's offset set).
    void draw_row_strips(const PathRuns& runs, std::size_t first, std::size_t count);
    void begin_row_pass();
    std::vector<std::int32_t> m_strip_firsts;  // scratch of draw_row_strips
    std::vector<std::int32_t> m_strip_counts;
    void draw_highlight_pass(const Uniforms& u);
    // The faces of a ramped mesh, triangles [first, first + count); false when its program is
    // not at hand (the faces are then drawn as any mesh's).
    bool draw_ramped_faces(const Source& source, std::size_t first, std::size_t count);
    // Draws what follows in `colour`, unlit (the normal (0, 0, 1)), shifted by the scene's offset
    // (`row_offset`, for the rows) or not (pairs already shifted): with the paths' program when
    // there is one, else the view's program set so; end_flat goes back to the view's program.
    void begin_flat(const Uniforms& u, const std::array<float, 4>& colour, bool row_offset);
    void flat_colour(const std::array<float, 4>& colour);
    void end_flat(const Uniforms& u);
    GLint m_flat_colour = -1;  // the colour's location in the program begin_flat made current
    // What is drawn over the whole picture at the end of every frame: the measured points and
    // the legend.
    void draw_marks(const Uniforms& u);
    // Makes the colours of the paths for the current colouring, facts and scene when they are
    // stale.
    void make_path_colours();
    void draw_legend();
    void use_palette(const Uniforms& u, bool on);
    // Clears pending OpenGL errors.
    void drop_errors();
    // glClearColor with back_col, which the next frame's clear then uses.
    void apply_back_col();
    // Makes the line data the current flags need, when it is cheap enough to make here.
    void make_needed_lines();

    // --- The whole picture of a big scene (view/still_picture.cpp). ---
    // Everything a picture depends on besides the camera: when it differs from the picture's,
    // the picture is stale.
    struct PictureState {
        unsigned long generation = 0;
        unsigned long shown_version = 0;
        unsigned long rapid_version = 0;
        bool faces = false, edges = false, paths = false, box = false, axes = false, rapids = false;
        unsigned long colours_version = 0;
        std::array<float, 4> tri{}, edge{}, back{};
        std::optional<std::size_t> playback;
        unsigned long ramped_version = 0;  // counts the ramped meshes shown and dropped
        FaceRamp ramp = FaceRamp::depth;
        int width = 0, height = 0;
        Mat4 mvp{};
        Mat4 mv{};
        std::array<float, 3> light{};
        friend bool operator==(const PictureState&, const PictureState&) = default;
    };
    PictureState picture_state(const CameraFrame& frame) const;
    // The picture being drawn or drawn: its state, the camera frame it is drawn with, and how
    // far the drawing has come.
    struct Picture {
        PictureState state;
        CameraFrame frame;
        Part part = Part::faces;
        std::size_t next = 0;  // the next element of `part`
        bool started = false;
        bool complete = false;
    };
    // Whether the picture's image can be shown in place of a frame (the platform can copy one
    // framebuffer into another).
    bool can_show_pictures();
    bool ensure_picture_target(int width, int height);
    // Starts drawing a picture of `state` (dropping one under way) after `delay_ms`.
    void schedule_picture(const PictureState& state, const CameraFrame& frame, int delay_ms);
    // Draws the next slice of the picture, within about kSliceMilliseconds; true when it is
    // complete.
    bool draw_picture_slice(std::chrono::milliseconds budget);
    void picture_timer_fired();
    // Copies the complete picture (colour and depth) into the frame being drawn.
    bool show_picture();
    void drop_picture();
    static constexpr int kSliceMilliseconds = 25;

    std::unique_ptr<QOpenGLFramebufferObject> m_picture_target;
    Picture m_picture;
    bool m_picture_scheduled = false;
    QTimer* m_picture_timer = nullptr;
    // Triangles and lines drawn a second into a picture, as the last slices measured.
    std::array<double, 2> m_slice_rates{8'000'000.0, 8'000'000.0};
    bool m_showing_stand_in = false;
    bool m_have_last_state = false;
    PictureState m_last_state;  // of the last frame drawn
    int m_blit_support = -1;    // -1 unknown, 0 no, 1 yes

    bool m_gl_ready = false;          // GL functions resolved for the current context
    bool m_back_col_set = false;      // a background colour was set before the context
    bool m_retried = false;           // the program was rebuilt once in this context
    bool m_failure_reported = false;  // "Redraw Failed" written in this context
    // The clear colour the GL holds (set at the end of each frame) and the one the current frame
    // cleared with: when they differ the background changed, and one more frame shows it.
    std::array<float, 4> m_clear_color{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> m_cleared_with{0.0f, 0.0f, 0.0f, 0.0f};
    PathPointList m_rapids;
    SceneArray m_rapid_pairs;      // the rapids as line pairs, shifted for the scene
    PathStandIn m_rapid_stand_in;  // their stand-in, when they are many
    bool m_rapids_built = false;   // m_rapid_pairs matches m_rapids and the scene
    unsigned long m_rapid_generation = 0;
    unsigned long m_rapid_version = 0;  // counts changes of the rapids
    std::vector<SegmentRange> m_highlight;
    std::vector<SegmentRange> m_rapid_highlight;
    std::optional<std::array<double, 3>> m_marker;
    std::vector<std::array<double, 3>> m_measure;
    // Colouring: the choice, the facts, and the colours made from them for one scene.
    PathColouring m_colouring = PathColouring::one;
    PathFacts m_facts;
    std::string m_facts_unit;
    unsigned long m_facts_version = 0;
    PathColours m_colours;
    std::vector<std::uint8_t> m_stand_in_classes;
    struct ColoursMade {
        PathColouring colouring = PathColouring::one;
        unsigned long generation = 0, facts = 0;
        bool dark = true;
        friend bool operator==(const ColoursMade&, const ColoursMade&) = default;
    };
    ColoursMade m_colours_made;
    bool m_have_colours = false;
    unsigned long m_colours_version = 0;  // counts changes of m_colours
    QImage m_legend_image;                // the legend as glDrawPixels takes it (bottom row first)
    bool m_legend_stale = true;
    std::array<float, 4> m_legend_back{};  // the background it was made for
    std::optional<std::size_t> m_playback;
    unsigned long m_marks_generation = 0;  // the scene the highlight and playback belong to
    Mat4 m_last_mvp{};                     // the matrices and size of the last frame drawn
    int m_last_width = 0, m_last_height = 0;
    bool m_have_frame = false;

    void build_rapid_pairs();

    // The ramped mesh shown (its mesh is scene.STLmesh, its stand-in scene.stand_in's mesh).
    bool m_ramped = false;
    FaceRamp m_face_ramp = FaceRamp::depth;
    std::vector<std::uint16_t> m_ramp_values;
    std::vector<std::uint16_t> m_stand_in_ramp_values;
    float m_ramp_value_end = 65535.0f;
    std::array<float, 2> m_ramp_heights{0.0f, 1.0f};
    std::optional<std::array<double, 4>> m_ramp_sides;
    unsigned long m_ramped_version = 0;
    // A new scene: the ramped mesh is no longer shown.
    void forget_ramped_mesh();
};

}  // namespace tessik
