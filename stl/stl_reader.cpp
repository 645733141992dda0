// The entry of the STL reader: opens the path (or takes the buffer), tells the binary form from
// the ASCII one and turns running out of memory into a message. The forms themselves are read in
// stl_binary.cpp and stl_ascii.cpp.

#include "stl/stl_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "base/open_file.h"
#include "stl/stl_parts.h"

#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessik {

namespace stl_parts {

void fail(const std::string& name, const std::string& what)
{
    throw StlError(name, what);
}

void fail_at_line(const std::string& name, std::uint64_t line, const std::string& what)
{
    throw StlError(name, "line " + std::to_string(line) + ": " + what);
}

ByteSource::~ByteSource()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t ByteSource::read(char* out, std::size_t count)
{
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - m_pos));
    if (m_fd < 0) {
        std::memcpy(out, m_data.data() + m_pos, wanted);
        m_pos += wanted;
        return wanted;
    }
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::read(m_fd, out + done, wanted - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(*m_name, "read error: " + std::generic_category().message(errno));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    m_pos += done;
    // The form is found from the first bytes, which are then read again: told only of new
    // ground, so the figure never goes back.
    if (m_pos > m_told && m_progress != nullptr && *m_progress) {
        m_told = m_pos;
        if (!(*m_progress)(m_pos, m_size)) fail(*m_name, kStlReadStopped);
    }
    return done;
}

void ByteSource::rewind()
{
    if (m_fd >= 0 && ::lseek(m_fd, 0, SEEK_SET) != 0) {
        fail(*m_name, "cannot seek: " + std::generic_category().message(errno));
    }
    m_pos = 0;
}

void read_exactly(ByteSource& source, char* out, std::size_t count, const std::string& name)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = source.read(out + done, count - done);
        if (got == 0) {
            fail(name, "the file ends early (it is shorter than its triangle count needs)");
        }
        done += got;
    }
}

void advise_huge_pages(const void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + bytes;
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void start_bounds(std::array<float, 3>& min, std::array<float, 3>& max)
{
    min.fill(std::numeric_limits<float>::max());
    max.fill(std::numeric_limits<float>::lowest());
}

void finish_bounds(std::array<float, 3>& min, std::array<float, 3>& max, bool empty)
{
    if (empty) {
        min.fill(0.0f);
        max.fill(0.0f);
    }
}

void set_facet_normals(float* normals, const float* vertices, std::size_t count)
{
    for (std::size_t t = 0; t < count; ++t) {
        const float* v = vertices + 9 * t;
        // In double, so that no finite float triangle overflows or underflows to a zero normal.
        const double ax = double{v[3]} - v[0], ay = double{v[4]} - v[1], az = double{v[5]} - v[2];
        const double bx = double{v[6]} - v[0], by = double{v[7]} - v[1], bz = double{v[8]} - v[2];
        const double nx = ay * bz - az * by;
        const double ny = az * bx - ax * bz;
        const double nz = ax * by - ay * bx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0.0) {
            float* n = normals + 3 * t;
            n[0] = static_cast<float>(nx / length);
            n[1] = static_cast<float>(ny / length);
            n[2] = static_cast<float>(nz / length);
        }
    }
}

void TriangleSink::append(const float* vertices, const float* normals, std::size_t count)
{
    const Room space = room(count);
    std::memcpy(space.vertices, vertices, count * 9 * sizeof(float));
    if (space.normals != nullptr) {
        std::memcpy(space.normals, normals, count * 3 * sizeof(float));
    }
    commit(count);
}

void MeshSink::expect(std::size_t triangles, bool exact)
{
    // Binary: exactly the count. ASCII: the estimate; the arrays grow by doubling past it.
    (void)exact;
    m_mesh.vertices.reserve(triangles * 9);
    m_mesh.normals.reserve(triangles * 3);
    advise_huge_pages(m_mesh.vertices);
    advise_huge_pages(m_mesh.normals);
    start_bounds(m_mesh.min, m_mesh.max);
}

TriangleSink::Room MeshSink::room(std::size_t count)
{
    m_room_base = m_mesh.triangle_count();
    // Within the reserved capacity: no reallocation, and the fresh part is still in cache when
    // the decoder overwrites it.
    m_mesh.vertices.resize((m_room_base + count) * 9);
    m_mesh.normals.resize((m_room_base + count) * 3);
    return {m_mesh.vertices.data() + m_room_base * 9, m_mesh.normals.data() + m_room_base * 3};
}

void MeshSink::commit(std::size_t count)
{
    m_mesh.vertices.resize((m_room_base + count) * 9);
    m_mesh.normals.resize((m_room_base + count) * 3);
    float* vertices = m_mesh.vertices.data() + m_room_base * 9;
    float* normals = m_mesh.normals.data() + m_room_base * 3;
    // Some exporters store a NaN normal for a degenerate facet. The view leaves a zero normal
    // unchanged, so a normal with a NaN or infinite component is kept as zero.
    for (std::size_t t = 0; t < count; ++t) {
        float* normal = normals + 3 * t;
        if (!std::isfinite(normal[0]) || !std::isfinite(normal[1]) || !std::isfinite(normal[2])) {
            normal[0] = normal[1] = normal[2] = 0.0f;
        }
    }
    set_facet_normals(normals, vertices, count);
    grow_extent(vertices, count * 9, m_mesh.min, m_mesh.max);
}

TriangleMesh MeshSink::take()
{
    finish_bounds(m_mesh.min, m_mesh.max, m_mesh.triangle_count() == 0);
    return std::move(m_mesh);
}

}  // namespace stl_parts

namespace {

using namespace stl_parts;

std::uint32_t little_endian_u32(const char* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) {
        value = ((value & 0xffu) << 24) | ((value & 0xff00u) << 8) | ((value >> 8) & 0xff00u) |
                (value >> 24);
    }
    return value;
}

void read_any(ByteSource& source, const std::string& name, TriangleSink& sink)
{
    const std::uint64_t size = source.size();
    if (size == 0) {
        fail(name, "the file is empty");
    }
    // Enough to see a binary prefix, or "solid" after some white space.
    char head[kBinaryPrefixBytes + 16];
    const std::size_t head_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
    read_exactly(source, head, head_size, name);
    source.rewind();

    // Binary when the size is exactly what the triangle count says, whatever the header says:
    // many binary exporters start the header with "solid".
    std::uint32_t count = 0;
    if (size >= kBinaryPrefixBytes) {
        count = little_endian_u32(head + kBinaryHeaderBytes);
        if (size == kBinaryPrefixBytes + kBinaryRecordBytes * std::uint64_t{count}) {
            read_binary(source, count, name, sink);
            return;
        }
    }
    if (starts_with_solid(std::string_view(head, head_size))) {
        read_ascii(source, name, sink);
        return;
    }
    if (size < kBinaryPrefixBytes) {
        fail(name,
             "not an STL file: too short for a binary STL and it does not start with "
             "\"solid\"");
    }
    fail(name, "not an STL file: it does not start with \"solid\" and its size (" +
                   std::to_string(size) + " bytes) does not match the binary triangle count " +
                   std::to_string(count) + " (which needs " +
                   std::to_string(kBinaryPrefixBytes + kBinaryRecordBytes * std::uint64_t{count}) +
                   " bytes)");
}

// Opens `path` once, for reading, and checks that it is a regular file of at most the size limit.
ByteSource open_source(const std::string& path)
{
    OpenedFile opened = open_regular_file(path);
    switch (opened.refusal) {
        case OpenRefusal::none:
            break;
        case OpenRefusal::open_failed:
        case OpenRefusal::stat_failed:
            fail(path, "cannot open the file: " + std::generic_category().message(opened.error));
        case OpenRefusal::folder:
            // A directory, device or pipe has no size to check a triangle count against, and a
            // device such as /dev/zero never ends.
            fail(path, "cannot open the file: it is not a regular file (a directory)");
        case OpenRefusal::not_regular:
            fail(path, "cannot open the file: it is not a regular file");
    }
    if (opened.size > kMaxStlFileBytes) {
        throw StlError("STL file too large (over " + std::to_string(kMaxStlFileBytes >> 20) +
                       " MiB): " + path);
    }
    // From here on the source owns the descriptor.
    return ByteSource(opened.file.release(), opened.size, path);
}

// Reads the source into the sink and returns what the sink made, running out of memory said in
// words.
template <typename Sink>
auto read_guarded(ByteSource& source, const std::string& name)
{
    try {
        Sink sink;
        read_any(source, name, sink);
        return sink.take();
    } catch (const std::bad_alloc&) {
        fail(name, "out of memory while reading the file");
    } catch (const std::length_error&) {
        fail(name, "out of memory while reading the file");
    }
}

template <typename Sink>
auto read_path(const std::string& path, const ReadProgress& progress)
{
    try {
        ByteSource source = open_source(path);
        source.set_progress(&progress);
        return read_guarded<Sink>(source, path);
    } catch (const std::bad_alloc&) {
        fail(path, "out of memory while reading the file");
    }
}

}  // namespace

TriangleMesh read_stl(const std::string& path, const ReadProgress& progress)
{
    return read_path<MeshSink>(path, progress);
}

TriangleMesh read_stl_buffer(std::string_view data, const std::string& name)
{
    ByteSource source(data);
    return read_guarded<MeshSink>(source, name);
}

WeldedMesh read_stl_welded(const std::string& path, const ReadProgress& progress)
{
    return read_path<CornerWelder>(path, progress);
}

WeldedMesh read_stl_welded_buffer(std::string_view data, const std::string& name)
{
    ByteSource source(data);
    return read_guarded<CornerWelder>(source, name);
}

}  // namespace tessik
