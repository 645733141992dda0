#pragma once
// The triangle mesh and the STL reader.
//
// A mesh keeps the file's triangles in file order: for each its three vertices, as stored, and
// its facet normal, as 32-bit floats. Nothing is merged or welded. The bounds are the minimum
// and maximum of all vertex coordinates.
//
// Normals come from the vertices: the unit normal of vertices A, B, C by the right-hand rule,
// (B - A) x (C - A) scaled to length 1, computed in double. Many exporters write zero or stale
// normals, and a shaded view of those would be a flat dark silhouette; the vertices are what the
// picture is made of. Only a triangle without area (whose cross product is zero) keeps the normal
// the file stores, as written (any length, possibly zero).
//
// Which form a file has: binary when its size is exactly 84 + 50 × the little-endian triangle
// count in bytes 80..83, even if the header starts with "solid" (many binary exporters write
// that); otherwise ASCII when it starts with "solid" (any case, after optional white space or a
// UTF-8 byte order mark); otherwise it is not an STL file.
//
// Non-finite numbers: a NaN or infinite vertex coordinate makes the file unreadable (the error
// names the triangle, or the line in ASCII), since the view's bounds and camera come from the
// vertices. A stored facet normal with a NaN or infinite component, which some exporters write for
// a degenerate facet, is read as the zero normal. An ASCII number below the float range reads as
// zero; one above it is an error.
//
// Why it streams: the mesh is the one big thing a load makes (48 bytes per triangle), and the
// file is about as big again (binary, 50 bytes per triangle) or five times bigger (ASCII, about
// 250). Reading the whole file first would double or sextuple the peak memory of a load, so the
// reader decodes the file a chunk at a time through one small reused buffer (800 KB binary, 1 MiB
// ASCII) straight into the mesh's arrays, reserved once from the file size.
//
// The welded reading (read_stl_welded) reads by the same rules into a WeldedMesh
// (stl/welded_mesh.h), welding the corners of each chunk as it is decoded, so the file's corners
// are never held unwelded. Its rule:
//   - Two corners are one point when their coordinates are equal bit for bit, except that -0.0
//     and +0.0 are the same number (the point stores +0.0). Nothing else is merged: no tolerance,
//     so two points a float's last bit apart stay two.
//   - Triangles keep file order and winding: triangle t is the file's triangle t, its corners
//     A, B, C in the file's order. A triangle whose corners weld into fewer than three distinct
//     points (a degenerate facet) is kept; the view draws it as nothing, as before.
//   - Points are numbered in the order they first appear.
//   - Triangle soups: files whose triangles share no corner at all (scans, some exporters) gain
//     nothing from welding but its cost. After the first 65,536 triangles, if fewer than one
//     corner in 32 was shared, the reading stops looking corners up: from then on every corner is
//     a point of its own (triangle t's corners k = 0, 1, 2 are point p + 3 (t - 65,536) + k, p the
//     points of the first 65,536 triangles; for a pure soup, point 3t + k). The mesh is still a
//     valid WeldedMesh drawing exactly the file's triangles, only not welded past that point; a
//     shared mesh whose first triangles happen to share almost nothing (written in random order)
//     reads the same way. Meshes of fewer triangles are always welded.
// Normals are not kept: the view takes each face's normal from its points by the right-hand rule,
// as it does for a TriangleMesh.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/reading.h"
#include "stl/welded_mesh.h"

namespace tessik {

struct TriangleMesh {
    // 9 floats per triangle: x0 y0 z0 x1 y1 z1 x2 y2 z2.
    std::vector<float> vertices;
    // 3 floats per triangle: the unit normal from the vertices, or for a triangle without area
    // the stored normal (any length, possibly zero).
    std::vector<float> normals;
    // Minimum and maximum of all vertex x, y, z; all zero for a mesh without triangles.
    std::array<float, 3> min{0.0f, 0.0f, 0.0f};
    std::array<float, 3> max{0.0f, 0.0f, 0.0f};

    std::size_t triangle_count() const { return normals.size() / 3; }
};

// The extent of a mesh's coordinates, for the reader's bounds and the view's scene alike.
//
// Widens `min` and `max` to the extent of `count` coordinates x, y, z, x, y, z, ... (a multiple
// of 3): each smaller or larger value replaces its axis' bound, a NaN never does. True when any
// value is other than zero (of either sign).
inline bool grow_extent(const float* values, std::size_t count, std::array<float, 3>& min,
                        std::array<float, 3>& max)
{
    // Twelve running minima and maxima over blocks of four points: lane j always holds axis
    // j % 3, and the fixed-width inner loops compile to a few vector instructions. A value is
    // zero, of either sign, when its bits other than the sign are.
    constexpr std::size_t kLanes = 12;
    float lo[kLanes];
    float hi[kLanes];
    std::uint32_t nonzero[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        lo[j] = min[j % 3];
        hi[j] = max[j % 3];
        nonzero[j] = 0;
    }
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const float c = values[i + j];
            lo[j] = c < lo[j] ? c : lo[j];
            hi[j] = hi[j] < c ? c : hi[j];
            nonzero[j] |= std::bit_cast<std::uint32_t>(c) & 0x7fffffffu;
        }
    }
    for (std::size_t j = 0; i < count; ++i, ++j) {
        const float c = values[i];
        lo[j] = c < lo[j] ? c : lo[j];
        hi[j] = hi[j] < c ? c : hi[j];
        nonzero[j] |= std::bit_cast<std::uint32_t>(c) & 0x7fffffffu;
    }
    std::uint32_t any_nonzero = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
        min[j % 3] = std::min(min[j % 3], lo[j]);
        max[j % 3] = std::max(max[j % 3], hi[j]);
        any_nonzero |= nonzero[j];
    }
    return any_nonzero != 0;
}

// The one error type of the STL reader; what() is the message shown to the user, and reason()
// the same without the file name it starts with, for a caller that names the file itself.
class StlError : public std::runtime_error {
  public:
    // "NAME: REASON".
    StlError(const std::string& name, const std::string& reason)
        : std::runtime_error(name + ": " + reason), m_reason(reason)
    {
    }
    // A message that names the file in its own way; it is its own reason.
    explicit StlError(const std::string& message) : std::runtime_error(message), m_reason(message)
    {
    }
    const std::string& reason() const { return m_reason; }

  private:
    std::string m_reason;
};

// A read's progress (base/reading.h) is told bytes done of total, non-decreasing, a chunk at a
// time; returning false stops the read, which then throws StlError with the reason
// kStlReadStopped.
inline constexpr const char* kStlReadStopped = "reading stopped";

// The largest STL file read: 1 GiB, about 21 million binary triangles. A bigger file is refused
// before anything is read ("STL file too large (over 1024 MiB): PATH").
inline constexpr std::uint64_t kMaxStlFileBytes = std::uint64_t{1} << 30;

// Reads an ASCII or binary STL file into a mesh. The path is opened once, without waiting (a FIFO
// never blocks), and must be a regular file of at most kMaxStlFileBytes. Throws StlError naming the
// file (and, for ASCII, the line) on any failure; never returns a partial mesh.
//
// Memory: the mesh takes 48 bytes per triangle, reserved once (binary: exactly, from the count;
// ASCII: from the file size, growing by doubling past that estimate, so up to 144 bytes per
// triangle for a moment, at most about twice the file size), plus a read buffer of 1 MiB.
TriangleMesh read_stl(const std::string& path, const ReadProgress& progress = {});

// Reads an ASCII or binary STL file held in memory, by the same rules as read_stl; `name` only
// stands for the file in error messages. Throws StlError on any failure.
TriangleMesh read_stl_buffer(std::string_view data, const std::string& name);

// Reads an ASCII or binary STL file into a welded mesh, by the rule above: the same file checks,
// forms, limits, errors and messages, progress and stop as read_stl (the same StlError for the
// same file), never a partial mesh.
//
// Memory: the indices take 12 bytes per triangle (binary: reserved exactly; ASCII: from the file
// size, growing by doubling past it), the points 12 bytes each (about 6 bytes per triangle for a
// closed mesh, 36 for a soup; their array reserves address space for a point per triangle, of
// which only what is written takes memory), and while the file is read the point table 8 bytes
// per slot (at most 70 % full; about 6.7 bytes per triangle for a closed mesh, nothing for a
// soup once it is found to be one), plus buffers of about 1.8 MiB. A closed mesh ends at about
// 18 bytes per triangle and peaks near 25; a soup ends and peaks at about 48, as read_stl.
WeldedMesh read_stl_welded(const std::string& path, const ReadProgress& progress = {});

// read_stl_welded of a file held in memory; `name` only stands for the file in error messages.
// Throws StlError on any failure.
WeldedMesh read_stl_welded_buffer(std::string_view data, const std::string& name);

// The welded form of a mesh read by read_stl, by the same rule (soups included): its vertices
// (nine per triangle) welded, its normals dropped. Throws std::bad_alloc when memory runs out,
// std::length_error for a mesh of more corners than 32-bit point numbers hold.
WeldedMesh weld_mesh(const TriangleMesh& mesh);

}  // namespace tessik
