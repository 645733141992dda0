#pragma once
// The scene geometry of the 3D view.
//
// A scene is one triangle mesh (`STLmesh`) and one path point list (`ecoords`). Every rebuild
// (`update_VBO`) computes the axis-aligned bounds of both and their bounding sphere, moves the
// sphere's centre to the origin (`offset` is subtracted from every drawn coordinate), resets the
// camera, and builds the small arrays the frames draw: path segments as line pairs, three axes and
// the bounding box. Arrays are rebuilt only on a change of scene, never per frame; they stay on the
// CPU so that a recreated GL context can upload them again.
//
// The mesh is the one big input, so it is not copied: the GL vertex buffer is made from
// `STLmesh.vertices` as read, and the shader subtracts `offset` (faces and edges only; the paths,
// axes and box are stored shifted). The other two mesh buffers are made straight into the GL from
// what this class computes: per-vertex unit normals as 16-bit values (`fill_vertex_normals`,
// 18 bytes per triangle), and, only when edges or outlines are drawn, one index of the distinct
// edges into the face vertices (`edge_index`, about 12 bytes per triangle). With the mesh (48
// bytes per triangle) and the GL copy of its vertices (36), a mesh costs about 114 bytes per
// triangle in all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gcode/path_point.h"
#include "stl/stl_reader.h"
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

// A flat array of 32-bit floats as uploaded to a vertex buffer.
using SceneArray = std::vector<float, UninitializedAllocator<float>>;

// The empty placeholder mesh: three triangles whose vertices and normals are all zero.
TriangleMesh empty_placeholder_mesh();

// Bounds and bounding sphere of a mesh and a path list: returns {Xcent, Ycent, Zcent, Radius}
// and stores (xmin, xmax, ymin, ymax, zmin, zmax) in `BOUNDS`. The mesh counts as empty when it
// has no triangles or all its coordinates are 0 (looking only at the three maxima would
// lose a model in the negative octant that touches the origin); an axis that nothing covers gets
// bounds 0, 0. Radius is half the box's diagonal, not yet raised to sqrt(3). Reads the vertices
// themselves, not the mesh's stored min/max.
std::array<double, 4> Bounding_Sphere(const TriangleMesh& mesh, const PathPointList& ecoords,
                                      std::array<double, 6>& BOUNDS);

struct ViewScene {
    // Inputs, written by the loaders.
    TriangleMesh STLmesh = empty_placeholder_mesh();
    PathPointList ecoords;

    // Derived fields, replaced by every rebuild.
    std::array<double, 6> BOUNDS{};
    std::array<double, 4> BSphere{0.0, 0.0, 0.0, kMinSceneRadius};
    std::array<float, 3> offset{};
    // The path segments minus `offset`, as 32-bit floats: two points per segment; empty
    // when there is no segment. The unshifted list is not kept separately:
    // its vertex count is path_vertex_count().
    SceneArray PATH_array;
    std::array<float, 18> AXIS_vertices{};  // 6 vertices: x, y and z axes from the scene origin
    std::array<float, 24> AXIS_colors{};    // 6 RGBA colours: red, red, green, green, blue, blue
    std::array<float, 72> BOX_vertices{};   // 24 vertices: the 12 edges of the bounding box

    // Incremented by every rebuild, so the widget knows its buffers are stale.
    unsigned long generation = 0;

    // Which path segments are drawn: all of them unless path_filtered. When filtered, the
    // vertex ranges of PATH_array that are drawn, as (first vertex, vertex count) pairs in
    // ascending order (an empty list draws no path). Every rebuild draws all segments again.
    bool path_filtered = false;
    std::vector<std::int32_t> path_firsts;
    std::vector<std::int32_t> path_counts;
    // Draws only the segments whose second row lies in one of `rows`: ascending, disjoint
    // [begin, end) ranges of ecoords row indices. Costs one pass over ecoords; the buffers stay.
    void show_path_rows(const std::vector<std::array<std::size_t, 2>>& rows);
    // Draws every segment again.
    void show_all_paths();
    // The segments drawn now.
    std::size_t shown_path_segments() const;

    // ecoords <- empty, STLmesh <- placeholder, then update_VBO(camera).
    void init_VBO(Camera& camera);
    // Rebuilds bounds, sphere, offset, camera reset and all arrays from STLmesh and ecoords.
    void update_VBO(Camera& camera);
    // The same without the camera: for a scene built away from the view (on a reading thread)
    // and handed to it whole, which then resets its camera (SceneHandover::show,
    // view/scene_handover.h).
    void build_arrays();

    double radius() const { return BSphere[3]; }
    // Triangles drawn: those with both their nine vertex values and their three normal values.
    std::size_t triangle_count() const;

    // The unit normals of triangles [first, first + count) as signed normalized 16-bit values
    // (value / 32767), one copy per vertex: 9 values per triangle into `out`. A normal is scaled
    // to length 1; a zero normal stays zero.
    void fill_vertex_normals(std::size_t first, std::size_t count, std::int16_t* out) const;

    // The distinct edges of the mesh as pairs of indices into its face vertices (vertex k of
    // triangle t is 3t + k). An edge is the same edge whichever triangle lists it and in whichever
    // direction (its two end points compared bit for bit); of the triangles sharing it, the last
    // in the mesh supplies it, in its own direction, as it was the one drawn on top when every
    // triangle drew its own three edges. Pairs come in the order those edges were drawn then:
    // triangle by triangle, A-B, B-C, C-A. (An edge of three or more triangles is listed more
    // than once, which draws it as before.) Throws std::bad_alloc when memory runs out; the
    // working table holds only the edges still waiting for their second triangle, small when
    // neighbouring triangles come near each other in the file, and at worst (no edge shared)
    // 8 bytes per waiting edge over a table 70 % full: up to 46 bytes per triangle.
    std::vector<std::uint32_t> edge_index() const;
    std::size_t path_vertex_count() const { return PATH_array.size() / 3; }
};

// ViewScene::edge_index of any mesh (view/core/mesh_edges.cpp): the loader builds it on its
// reading thread, so the window does not stop for it when a big mesh arrives.
std::vector<std::uint32_t> mesh_edge_index(const TriangleMesh& mesh);

// The same index found first and written later, straight into storage of the caller's (a mapped
// GL buffer), so that no second copy of it is ever made. Holds one bit per half-edge.
class MeshEdges {
  public:
    explicit MeshEdges(const TriangleMesh& mesh);
    // Values of the index: two per distinct edge.
    std::size_t index_size() const { return 2 * m_distinct; }
    // Writes the index_size() values of the index to `out`.
    void write(std::uint32_t* out) const;

  private:
    friend std::vector<std::uint32_t> mesh_edge_index(const TriangleMesh& mesh);
    template <typename F>
    void for_each(F f) const;

    std::size_t m_half_edges;
    std::vector<std::uint64_t> m_supplies;
    std::size_t m_distinct = 0;
};

// ViewScene::triangle_count and fill_vertex_normals of any mesh, for filling the view's buffers
// away from the window's thread.
std::size_t mesh_drawn_triangles(const TriangleMesh& mesh);
void mesh_vertex_normals(const TriangleMesh& mesh, std::size_t first, std::size_t count,
                         std::int16_t* out);

}  // namespace tessik
