#pragma once
// The scene geometry of the 3D view.
//
// A scene is one triangle mesh (`STLmesh`, welded: shared points and three point numbers per
// triangle) and one path point list (`ecoords`). Every rebuild (`update_VBO`) computes the
// axis-aligned bounds of both and their bounding sphere, moves the sphere's centre to the origin
// (`offset` is subtracted from every drawn coordinate), resets the camera, and builds the small
// tables the frames draw by: the path's polylines, three axes and the bounding box. They are
// rebuilt only on a change of scene, never per frame.
//
// The mesh and the path rows are the big inputs, so both are drawn as they are: the view reads
// the mesh's points and indices and the rows' coordinates where they lie (the shader subtracts
// `offset` from them, in the same float arithmetic a shifted copy would have been made with),
// shading each face with the normal of its own three points and drawing each polyline as one
// strip of rows. What only the mesh's lines need is made only when lines are drawn (the
// face-coloured outline when faces are shown, and the edges): the lighting normal of each point
// (`point_normals`, 6 bytes a point) and the index of the distinct edges (`edges`, 8 bytes an
// edge). A closed mesh (about half as many points as triangles) thus costs 18 bytes a triangle,
// 33 with its lines; a path costs its rows (48 bytes each) and 12 bytes a polyline.
//
// A big scene also gets a stand-in (`stand_in`): a reduced copy of the mesh and of the paths that
// the view draws while the camera moves, so that a frame stays short whatever the model's size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/reading.h"
#include "gcode/path_point.h"
#include "stl/welded_mesh.h"
#include "view/core/camera.h"

namespace tessik {

// The smallest radius a scene is framed with: sqrt(3).
inline constexpr double kMinSceneRadius = 1.7320508075688772;

// Allocator for the scene arrays: growing an array leaves the new elements uninitialised instead
// of zero-filling them, because every rebuild writes each element anyway. On a big mesh the
// zero-fill cost a full extra pass over hundreds of megabytes, with the page faults in it.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A flat array of 32-bit floats as the view draws it.
using SceneArray = std::vector<float, UninitializedAllocator<float>>;

// The empty placeholder mesh: one point at the origin and three triangles on it.
WeldedMesh empty_placeholder_mesh();

// Bounds and bounding sphere of a mesh and a path list: returns {Xcent, Ycent, Zcent, Radius}
// and stores (xmin, xmax, ymin, ymax, zmin, zmax) in `BOUNDS`. The mesh counts as empty when it
// has no triangles or all its coordinates are 0 (looking only at the three maxima would
// lose a model in the negative octant that touches the origin); an axis that nothing covers gets
// bounds 0, 0. Radius is half the box's diagonal, not yet raised to sqrt(3). Reads the points
// themselves, not the mesh's stored min/max.
std::array<double, 4> Bounding_Sphere(const WeldedMesh& mesh, const PathPointList& ecoords,
                                      std::array<double, 6>& BOUNDS);

// --- The mesh's lines ----------------------------------------------------------------------

// The distinct edges of a mesh as pairs of point numbers, each edge once whichever triangles
// share it and in whichever direction they list it; a triangle whose corners coincide adds no
// edge of zero length. Ordered by their lower point number. Memory while it is found: 4 bytes
// per triangle corner plus 4 per point, besides the result (8 bytes an edge). Throws
// std::bad_alloc when memory runs out.
std::vector<std::uint32_t> mesh_edge_index(const WeldedMesh& mesh);

// The normal that lights the lines at each point (edges and outline): the sum of the normals of
// the triangles around it, each weighted by its area (the cross product of its sides), scaled to
// length 1 and stored as signed normalized 16-bit values (value / 32767), three per point. A
// point of no triangle with area gets the zero normal. On a flat region this is the faces' own
// normal, so the lines there are lit exactly as the faces are.
std::vector<std::int16_t> mesh_point_normals(const WeldedMesh& mesh);

// True for a mesh whose triangles share few of their corners (a "triangle soup": at least two
// points a triangle, beyond two and a half): nearly every side of it is an edge of its own, so its
// edges are drawn from its triangles' sides and no edge index is made for it.
bool mesh_mostly_unshared(const WeldedMesh& mesh);

// The smallest and largest point number of each block of kIndexBlockTriangles triangles, so a
// part of the mesh can be drawn with the range of points it uses.
inline constexpr std::size_t kIndexBlockTriangles = 65536;
std::vector<std::array<std::uint32_t, 2>> index_block_ranges(
    const std::vector<std::uint32_t>& indices, std::size_t per_block);

// --- Stand-ins -----------------------------------------------------------------------------

// A scene bigger than this is given a stand-in: its frame would cost too long to draw while the
// camera moves. The cost of a frame is counted in triangles plus lines drawn.
inline constexpr std::size_t kStandInThreshold = 400'000;
// The stand-in aims at about this many triangles and path segments.
inline constexpr std::size_t kStandInTriangles = 120'000;
inline constexpr std::size_t kStandInSegments = 200'000;

// A mesh reduced by clustering its points on a grid: every point moves to the mean of its grid
// cell's points, and a triangle is kept when its corners fall in three different cells (once,
// however many triangles land on the same three). The grid is the finest whose result keeps at
// most `max_triangles` triangles; a mesh already within it comes back as a copy.
WeldedMesh cluster_mesh(const WeldedMesh& mesh, std::size_t max_triangles);

// Path segments reduced for drawing while the camera moves: each polyline keeps its first and
// last row and every row further than a tolerance from the last row kept; a polyline whose rows
// all lie within the tolerance of its first is left out. The tolerance starts at a thousandth of
// the scene's diagonal and doubles until at most `max_segments` remain (past 30 doublings every
// polyline is cut to its two ends, and then polylines are skipped evenly).
struct PathStandIn {
    // Two points of three floats per segment, shifted by the scene's offset.
    SceneArray pairs;
    // For each segment kept, the number of full segments up to and including the last one it
    // stands for: segment k of the stand-in is "drawn" in a playback of `drawn` full segments
    // when covered[k] <= drawn.
    std::vector<std::uint32_t> covered;
    std::size_t segments() const { return pairs.size() / 6; }
};
PathStandIn reduce_paths(const PathPointList& rows, const std::array<float, 3>& offset,
                         double diagonal, std::size_t max_segments);

// What the view draws instead of the whole scene while the camera moves.
struct SceneStandIn {
    WeldedMesh mesh;                          // empty when the mesh is small enough as it is
    std::vector<std::int16_t> point_normals;  // of `mesh`
    std::vector<std::uint32_t> edges;         // of `mesh`
    PathStandIn paths;                        // empty when the paths are few
    bool has_mesh = false;
    bool has_paths = false;
    // Which stand-in segments are drawn when the full scene's path is filtered (layers): vertex
    // ranges of its pairs, as (first vertex, vertex count).
    std::vector<std::int32_t> path_firsts;
    std::vector<std::int32_t> path_counts;
    // The range of points used by each block of kIndexBlockTriangles triangles of `mesh`.
    std::vector<std::array<std::uint32_t, 2>> blocks;
};

// Polylines of path rows, each drawn as one line strip: for each, its first row and its count of
// rows (two or more), and the number of segments before it (with the total last).
struct PathRuns {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> count;
    std::vector<std::uint32_t> segments_before{0};

    std::size_t runs() const { return first.size(); }
    std::size_t segments() const { return segments_before.back(); }
    void clear();
    // Adds the strip of rows [first_row, first_row + rows), rows >= 2.
    void add(std::size_t first_row, std::size_t rows);
    // The strips that draw segments [first, first + count) of these runs, appended as (first
    // row, row count) to `firsts` and `counts`.
    void strips(std::size_t first, std::size_t count, std::vector<std::int32_t>& firsts,
                std::vector<std::int32_t>& counts) const;
    // The row at which segment `segment` ends.
    std::size_t end_row(std::size_t segment) const;
};

// The polylines of `rows`: every run of two or more consecutive rows of one loop.
PathRuns path_runs_of(const PathPointList& rows);

// What a rebuild makes besides the arrays every scene has: the mesh's line data, which only the
// outline (faces shown) and the edges need, and the stand-in.
struct SceneLines {
    bool outline = true;  // point normals for the face-coloured outline
    bool edges = false;   // the distinct edges too
    // The stand-in of a big scene, for a view that draws one while its camera moves.
    bool stand_in = true;
};

struct ViewScene {
    // Inputs, written by the loaders.
    WeldedMesh STLmesh = empty_placeholder_mesh();
    PathPointList ecoords;

    // Derived fields, replaced by every rebuild.
    std::array<double, 6> BOUNDS{};
    std::array<double, 4> BSphere{0.0, 0.0, 0.0, kMinSceneRadius};
    std::array<float, 3> offset{};
    // The polylines of the paths (path_runs_of ecoords): what the frames draw from the rows.
    PathRuns path_runs;
    std::array<float, 18> AXIS_vertices{};  // 6 vertices: x, y and z axes from the scene origin
    std::array<float, 24> AXIS_colors{};    // 6 RGBA colours: red, red, green, green, blue, blue
    std::array<float, 72> BOX_vertices{};   // 24 vertices: the 12 edges of the bounding box

    // The mesh's lines (see mesh_point_normals and mesh_edge_index); empty until made, by the
    // rebuild when asked for or later by make_lines.
    std::vector<std::int16_t> point_normals;
    std::vector<std::uint32_t> edges;
    bool has_point_normals = false;
    bool has_edges = false;
    // The range of points used by each block of kIndexBlockTriangles triangles.
    std::vector<std::array<std::uint32_t, 2>> triangle_blocks;

    // The stand-in of a big scene; empty for a scene cheap enough to draw whole at every frame.
    std::optional<SceneStandIn> stand_in;

    // Incremented by every rebuild, so the widget knows what it drew is stale.
    unsigned long generation = 0;

    // Which path segments are drawn: all of them unless path_filtered. When filtered, the
    // strips of rows that are drawn (shown_runs; none draws no path). Every rebuild draws all
    // segments again.
    bool path_filtered = false;
    // Counts the changes of which segments are drawn, so a view can tell its picture is stale.
    unsigned long shown_version = 0;
    PathRuns shown_runs;
    // Draws only the segments whose second row lies in one of `rows`: ascending, disjoint
    // [begin, end) ranges of ecoords row indices. Costs one pass over ecoords; the buffers stay.
    void show_path_rows(const std::vector<std::array<std::size_t, 2>>& rows);
    // Draws every segment again.
    void show_all_paths();
    // The segments drawn now.
    std::size_t shown_path_segments() const;
    // The box around what is drawn now, as BOUNDS (xmin, xmax, ymin, ymax, zmin, zmax): BOUNDS
    // itself, or while the paths are filtered the box of the rows drawn (with the mesh's extent);
    // empty when they draw nothing (and the mesh is the placeholder). The bounding box is drawn
    // around it (BOX_vertices).
    std::optional<std::array<double, 6>> shown_bounds;

    // ecoords <- empty, STLmesh <- placeholder, then update_VBO(camera).
    void init_VBO(Camera& camera, SceneLines lines = {});
    // Rebuilds bounds, sphere, offset, camera reset and all arrays from STLmesh and ecoords.
    void update_VBO(Camera& camera, SceneLines lines = {});
    // The same without the camera: for a scene built away from the view (on a reading thread)
    // and handed to it whole, which then resets its camera (SceneHandover::show,
    // view/scene_handover.h). `progress` is told of each of kBuildStages stages as it ends
    // (done of kBuildStages); when it returns false the build stops there, leaving a scene that
    // must not be shown.
    void build_arrays(SceneLines lines = {}, const ReadProgress& progress = {});
    static constexpr int kBuildStages = 4;
    // Makes the line data `lines` asks for that the scene does not have yet. May throw
    // std::bad_alloc.
    void make_lines(SceneLines lines);

    double radius() const { return BSphere[3]; }
    // Triangles drawn.
    std::size_t triangle_count() const { return STLmesh.triangle_count(); }
    // The path's segments: pairs of consecutive rows of one loop.
    std::size_t path_segment_count() const { return path_runs.segments(); }
    // What a frame of the whole scene draws, in triangles plus lines (the outline of the faces
    // or the edges, and the path segments): the measure kStandInThreshold is compared with.
    std::size_t frame_cost(bool faces, bool edges, bool paths) const;

  private:
    void build_stand_in(SceneLines lines);
    std::array<float, 72> m_full_box{};  // BOX_vertices of the whole scene while filtered
};

}  // namespace tessik
