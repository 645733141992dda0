#pragma once
// What the parts of the STL reader share: the byte source both forms read from, the sink both
// forms decode into, the error helpers, the running bounds and the constants of the binary
// layout. Internal to stl/.
//
//   stl_reader.cpp  the entries: opens the path, tells binary from ASCII, guards memory; the
//                   sink that keeps a TriangleMesh
//   stl_binary.cpp  the binary form: fixed 50-byte records, decoded a chunk at a time
//   stl_ascii.cpp   the ASCII form: keywords and numbers read word by word
//   stl_weld.cpp    the sink that welds corners into a WeldedMesh as they arrive

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stl/stl_reader.h"
#include "stl/welded_mesh.h"

namespace tessik::stl_parts {

// A binary STL file is an 80-byte header, a little-endian uint32 triangle count and then one
// 50-byte record per triangle: normal (3 floats), three vertices (9 floats), a 16-bit attribute.
inline constexpr std::uint64_t kBinaryHeaderBytes = 80;
inline constexpr std::uint64_t kBinaryPrefixBytes = 84;
inline constexpr std::uint64_t kBinaryRecordBytes = 50;

[[noreturn]] void fail(const std::string& name, const std::string& what);
[[noreturn]] void fail_at_line(const std::string& name, std::uint64_t line,
                               const std::string& what);

// The bytes of an open file or of a memory buffer, read front to back. One class with two
// sources rather than a template, so the binary and ASCII parts compile once.
class ByteSource {
  public:
    // Reads from `data`, which must outlive the source.
    explicit ByteSource(std::string_view data) : m_data(data), m_size(data.size()) {}
    // Reads at most `size` bytes from the open file descriptor `fd`, which the source closes.
    ByteSource(int fd, std::uint64_t size, const std::string& name)
        : m_fd(fd), m_size(size), m_name(&name)
    {
    }
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    std::uint64_t size() const { return m_size; }
    // Reads up to `count` bytes; returns fewer only at the end of the input. A file is read no
    // further than the size it had when it was opened, even if it grows meanwhile.
    std::size_t read(char* out, std::size_t count);
    // Back to the first byte.
    void rewind();
    // Told of each read from the file; a false answer makes the next read fail (kStlReadStopped).
    void set_progress(const ReadProgress* progress) { m_progress = progress; }

  private:
    int m_fd = -1;
    std::string_view m_data;
    std::uint64_t m_pos = 0;
    std::uint64_t m_size = 0;
    const std::string* m_name = nullptr;
    const ReadProgress* m_progress = nullptr;
    std::uint64_t m_told = 0;  // the furthest position told to m_progress
};

// Reads exactly `count` bytes or fails: a binary file that ends early was cut short (or changed
// while we read it).
void read_exactly(ByteSource& source, char* out, std::size_t count, const std::string& name);

// A big mesh is fresh memory that the kernel maps page by page as it is first written; asking
// for huge pages on the reserved arrays cuts the number of faults by 512. Only a hint; call it
// after reserving and before writing.
void advise_huge_pages(const void* data, std::size_t bytes);
template <typename T>
void advise_huge_pages(const std::vector<T>& values)
{
    advise_huge_pages(values.data(), values.capacity() * sizeof(T));
}

// Running bounds: start (min at the largest float, max at the lowest), grow by whole vertices,
// finish (all zero for a mesh without triangles).
void start_bounds(std::array<float, 3>& min, std::array<float, 3>& max);
void finish_bounds(std::array<float, 3>& min, std::array<float, 3>& max, bool empty);

// True when the first bytes of a file are "solid" and a blank or the end (after optional white
// space or a UTF-8 byte order mark): the mark of the ASCII form.
bool starts_with_solid(std::string_view head);

// Replaces the normals of `count` triangles by the unit normal of their vertices by the
// right-hand rule; a triangle without area keeps its stored normal. See stl_reader.h.
void set_facet_normals(float* normals, const float* vertices, std::size_t count);

// Where a decoder puts the triangles it decodes, a chunk at a time: it asks for room for a
// number of triangles, writes their vertices (9 floats each, A B C as in the file) and, when the
// sink keeps them, their stored normals (3 floats each) there, and then commits them. What the
// sink keeps (a TriangleMesh's arrays, or welded points) is its own affair; the decoders only
// decode and check what the file says.
class TriangleSink {
  public:
    struct Room {
        float* vertices;
        float* normals;  // null when the sink does not keep normals
    };

    // Told once, before any room is asked for (the sink's reservations are made here): how many
    // triangles to expect, exactly (a binary count checked against the file size) or as an estimate
    // (an ASCII file's size / 250).
    virtual void expect(std::size_t triangles, bool exact) = 0;
    // Room for `count` triangles, valid until the next commit.
    virtual Room room(std::size_t count) = 0;
    // The first `count` (at most the room's) triangles of the room are decoded: every vertex
    // coordinate finite, normals as stored (any value, NaN included).
    virtual void commit(std::size_t count) = 0;

    // room() and commit() of `count` triangles copied from `vertices` and `normals`.
    void append(const float* vertices, const float* normals, std::size_t count);

  protected:
    ~TriangleSink() = default;
};

// The sink of read_stl: the TriangleMesh arrays, reserved from the expected count, with the
// normals from the vertices (stl_reader.h) and the running bounds.
class MeshSink final : public TriangleSink {
  public:
    void expect(std::size_t triangles, bool exact) override;
    Room room(std::size_t count) override;
    void commit(std::size_t count) override;
    // The mesh, with its bounds finished; the sink is empty afterwards.
    TriangleMesh take();

  private:
    TriangleMesh m_mesh;
    std::size_t m_room_base = 0;  // triangles before the open room
};

// The sink of read_stl_welded and weld_mesh: welds the corners of each committed chunk into the
// points of a WeldedMesh by the rule of stl_reader.h (stl_weld.cpp). Only the chunk's own room is
// held unwelded.
class CornerWelder final : public TriangleSink {
  public:
    CornerWelder();
    ~CornerWelder();
    CornerWelder(const CornerWelder&) = delete;
    CornerWelder& operator=(const CornerWelder&) = delete;

    void expect(std::size_t triangles, bool exact) override;
    Room room(std::size_t count) override;
    void commit(std::size_t count) override;
    // The welded mesh, with its bounds finished; the welder is spent afterwards.
    WeldedMesh take();

  private:
    class Table;
    void weld_hashed(const float* vertices, std::size_t triangles);
    void append_unshared(const float* vertices, std::size_t triangles);
    void decide_soup();

    WeldedMesh m_mesh;
    std::vector<float> m_room;
    struct Lookup {
        std::uint64_t hash;
        std::size_t corner;
    };
    // The corners of the chunk to look up, with their hashes.
    std::unique_ptr<Lookup[]> m_lookups;
    std::size_t m_lookup_room = 0;
    std::vector<std::uint64_t> m_recent;  // the recent points (stl_weld.cpp)
    std::unique_ptr<Table> m_table;       // null once the mesh is found to be a soup
    std::size_t m_expected = 0;           // triangles expected in all
    std::size_t m_triangles = 0;          // triangles committed so far
    bool m_decided = false;               // whether the soup test has been made
};

// The two forms. `source` is positioned at the first byte of the file.
void read_binary(ByteSource& source, std::uint32_t count, const std::string& name,
                 TriangleSink& sink);
void read_ascii(ByteSource& source, const std::string& name, TriangleSink& sink);

}  // namespace tessik::stl_parts
