#pragma once
// What the three parts of the STL reader share: the byte source both forms read from, the error
// helpers, the running bounds and the constants of the binary layout. Internal to stl/.
//
//   stl_reader.cpp  the entry: opens the path, tells binary from ASCII, guards memory
//   stl_binary.cpp  the binary form: fixed 50-byte records, decoded a chunk at a time
//   stl_ascii.cpp   the ASCII form: keywords and numbers read word by word

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stl/stl_reader.h"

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
// for huge pages on the reserved arrays cuts the number of faults by 512. Only a hint.
void advise_huge_pages(std::vector<float>& values);

// Running bounds: start, grow by whole vertices, finish (all zero for a mesh without triangles).
void start_bounds(TriangleMesh& mesh);
void grow_bounds(TriangleMesh& mesh, const float* vertices, std::size_t vertex_count);
void finish_bounds(TriangleMesh& mesh);

// True when the first bytes of a file are "solid" and a blank or the end (after optional white
// space or a UTF-8 byte order mark): the mark of the ASCII form.
bool starts_with_solid(std::string_view head);

// Replaces the normals of `count` triangles by the unit normal of their vertices by the
// right-hand rule; a triangle without area keeps its stored normal. See stl_reader.h.
void set_facet_normals(float* normals, const float* vertices, std::size_t count);

// The two forms. `source` is positioned at the first byte of the file.
TriangleMesh read_binary(ByteSource& source, std::uint32_t count, const std::string& name);
TriangleMesh read_ascii(ByteSource& source, const std::string& name);

}  // namespace tessik::stl_parts
