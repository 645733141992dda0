#include "stl/stl_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessik {
namespace {

// A binary STL file is an 80-byte header, a little-endian uint32 triangle count and then one
// 50-byte record per triangle: normal (3 floats), three vertices (9 floats), a 16-bit attribute.
constexpr std::uint64_t kBinaryHeaderBytes = 80;
constexpr std::uint64_t kBinaryPrefixBytes = 84;
constexpr std::uint64_t kBinaryRecordBytes = 50;

// Triangles decoded per read: about 800 KB of file, so the reader's own buffer stays small beside
// the mesh while each read is large enough to run at the speed of the disk cache.
constexpr std::size_t kBinaryChunkTriangles = 16384;
// Bytes per read of an ASCII file.
constexpr std::size_t kTextChunkBytes = std::size_t{1} << 20;
// No keyword or number of an ASCII STL file is longer than this; longer words (a long solid name)
// are skipped without being kept.
constexpr std::size_t kMaxWordBytes = 128;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail(const std::string& name, const std::string& what)
{
    throw StlError(name + ": " + what);
}

[[noreturn]] void fail_at_line(const std::string& name, std::uint64_t line, const std::string& what)
{
    throw StlError(name + ": line " + std::to_string(line) + ": " + what);
}

// The bytes of a file or of a memory buffer, read front to back.
class FileSource {
  public:
    explicit FileSource(const std::string& path) : m_path(path)
    {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (ec || !std::filesystem::exists(status)) {
            fail(path, "cannot open the file: it does not exist");
        }
        // A directory or a device has no size to check the triangle count against, and a pipe
        // could block forever.
        if (!std::filesystem::is_regular_file(status)) {
            fail(path, "cannot open the file: it is not a regular file");
        }
        m_file = std::fopen(path.c_str(), "rb");
        if (m_file == nullptr) {
            fail(path, "cannot open the file: " + std::generic_category().message(errno));
        }
        const auto size = std::filesystem::file_size(path, ec);
        if (ec) {
            fail(path, "cannot read the file size: " + ec.message());
        }
        m_size = size;
        // Our reads are large; the stdio buffer would only add a copy.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
    ~FileSource()
    {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const { return m_size; }

    // Reads up to `count` bytes; returns fewer only at the end of the file.
    std::size_t read(char* out, std::size_t count)
    {
        const std::size_t got = std::fread(out, 1, count, m_file);
        if (got < count && std::ferror(m_file)) {
            fail(m_path, "read error: " + std::generic_category().message(errno));
        }
        return got;
    }

    void rewind()
    {
        if (std::fseek(m_file, 0, SEEK_SET) != 0) {
            fail(m_path, "cannot seek: " + std::generic_category().message(errno));
        }
    }

  private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0;
};

class MemorySource {
  public:
    explicit MemorySource(std::string_view data) : m_data(data) {}
    std::uint64_t size() const { return m_data.size(); }
    std::size_t read(char* out, std::size_t count)
    {
        const std::size_t got = std::min(count, m_data.size() - m_pos);
        std::memcpy(out, m_data.data() + m_pos, got);
        m_pos += got;
        return got;
    }
    void rewind() { m_pos = 0; }

  private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};

// Reads exactly `count` bytes or fails: a binary file that ends early was cut short (or changed
// while we read it).
template <class Source>
void read_exactly(Source& source, char* out, std::size_t count, const std::string& name)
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

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `keyword` is lower case; STL keywords may be written in any case.
bool is_keyword(std::string_view word, std::string_view keyword)
{
    if (word.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(word[i]) != keyword[i]) {
            return false;
        }
    }
    return true;
}

// A word for an error message: bytes that are not printable ASCII shown as '?', long words cut.
std::string printable(std::string_view word)
{
    std::string out = "\"";
    for (char c : word.substr(0, 40)) {
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (word.size() > 40) {
        out += "...";
    }
    return out + "\"";
}

bool is_finite_bits(float value)
{
    return (std::bit_cast<std::uint32_t>(value) & 0x7f800000u) != 0x7f800000u;
}

enum class NumberStatus { ok, not_a_number, not_finite };

// The one number parser of the STL reader. An ASCII STL number is a decimal float with an optional
// sign (a '+' too) and exponent. It must fill the whole word. inf and nan parse but are reported
// as not_finite; a value too large for a float is not a number, one too small becomes zero.
NumberStatus parse_float(std::string_view word, float& out)
{
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) {
            return NumberStatus::not_a_number;
        }
    }
    if (first == last) {
        return NumberStatus::not_a_number;
    }
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr != last) {
        return NumberStatus::not_a_number;
    }
    if (ec == std::errc::result_out_of_range) {
        // Out of float range: either beyond FLT_MAX (an error) or below the smallest subnormal,
        // which exporters computing in double do write for almost-zero normal components.
        double wide = 0.0;
        auto [wide_ptr, wide_ec] = std::from_chars(first, last, wide, std::chars_format::general);
        bool tiny = false;
        if (wide_ec == std::errc{} && wide_ptr == last) {
            tiny = std::fabs(wide) < 1.0;
        } else {
            // Out of double range as well: tiny exactly when the exponent is negative.
            const std::string_view digits(first, static_cast<std::size_t>(last - first));
            const std::size_t e = digits.find_last_of("eE");
            tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        }
        if (!tiny) {
            return NumberStatus::not_a_number;
        }
        value = (*first == '-') ? -0.0f : 0.0f;
    } else if (ec != std::errc{}) {
        return NumberStatus::not_a_number;
    }
    if (!std::isfinite(value)) {
        return NumberStatus::not_finite;
    }
    out = value;
    return NumberStatus::ok;
}

// A big mesh is fresh memory that the kernel maps page by page as it is first written; with 4 KB
// pages that costs more than the parse itself. Asking for huge pages on the reserved arrays cuts
// the number of faults by 512. Only a hint: ignored where unsupported.
void advise_huge_pages(std::vector<float>& values)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t end = begin + values.capacity() * sizeof(float);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)values;
#endif
}

void grow_bounds(TriangleMesh& mesh, const float* vertices, std::size_t vertex_count)
{
    // Twelve running minima and maxima over blocks of four vertices: lane j always holds axis
    // j % 3, and the fixed-width inner loops compile to a few vector instructions.
    constexpr std::size_t kLanes = 12;
    float lo[kLanes];
    float hi[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        lo[j] = mesh.min[j % 3];
        hi[j] = mesh.max[j % 3];
    }
    const std::size_t count = vertex_count * 3;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const float c = vertices[i + j];
            lo[j] = c < lo[j] ? c : lo[j];
            hi[j] = c > hi[j] ? c : hi[j];
        }
    }
    for (std::size_t j = 0; i < count; ++i, ++j) {
        lo[j] = std::min(lo[j], vertices[i]);
        hi[j] = std::max(hi[j], vertices[i]);
    }
    for (std::size_t j = 0; j < kLanes; ++j) {
        mesh.min[j % 3] = std::min(mesh.min[j % 3], lo[j]);
        mesh.max[j % 3] = std::max(mesh.max[j % 3], hi[j]);
    }
}

void start_bounds(TriangleMesh& mesh)
{
    mesh.min.fill(std::numeric_limits<float>::max());
    mesh.max.fill(std::numeric_limits<float>::lowest());
}

void finish_bounds(TriangleMesh& mesh)
{
    if (mesh.triangle_count() == 0) {
        mesh.min.fill(0.0f);
        mesh.max.fill(0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Binary STL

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

void fix_byte_order(float* values, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t bits = little_endian_u32(reinterpret_cast<const char*>(values + i));
            values[i] = std::bit_cast<float>(bits);
        }
    } else {
        (void)values;
        (void)count;
    }
}

template <class Source>
TriangleMesh read_binary(Source& source, std::uint32_t count, const std::string& name)
{
    TriangleMesh mesh;
    // The count was checked against the file size, so these sizes are bounded by the file.
    mesh.vertices.reserve(std::size_t{count} * 9);
    mesh.normals.reserve(std::size_t{count} * 3);
    advise_huge_pages(mesh.vertices);
    advise_huge_pages(mesh.normals);
    start_bounds(mesh);

    const std::size_t buffer_triangles = std::min<std::size_t>(count, kBinaryChunkTriangles);
    std::unique_ptr<char[]> buffer(new char[buffer_triangles * kBinaryRecordBytes]);
    char header[kBinaryPrefixBytes];
    read_exactly(source, header, sizeof header, name);

    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(count - done, buffer_triangles);
        read_exactly(source, buffer.get(), n * kBinaryRecordBytes, name);

        const std::size_t vertex_base = mesh.vertices.size();
        const std::size_t normal_base = mesh.normals.size();
        // Within the reserved capacity: no reallocation, and the fresh part is still in cache
        // when it is overwritten below.
        mesh.vertices.resize(vertex_base + n * 9);
        mesh.normals.resize(normal_base + n * 3);
        float* vertices = mesh.vertices.data() + vertex_base;
        float* normals = mesh.normals.data() + normal_base;
        const char* record = buffer.get();
        for (std::size_t t = 0; t < n; ++t, record += kBinaryRecordBytes) {
            std::memcpy(normals + 3 * t, record, 12);
            std::memcpy(vertices + 9 * t, record + 12, 36);
        }
        fix_byte_order(vertices, n * 9);
        fix_byte_order(normals, n * 3);

        // The view takes its bounds and camera from the vertices, so a NaN or infinite coordinate
        // would spoil the whole picture: such a file is refused, naming the triangle.
        std::uint32_t any_exponent_all_ones = 0;
        for (std::size_t i = 0; i < n * 9; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(vertices[i]);
            any_exponent_all_ones |=
                static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
        }
        if (any_exponent_all_ones != 0) {
            for (std::size_t i = 0; i < n * 9; ++i) {
                if (!is_finite_bits(vertices[i])) {
                    fail(name, "triangle " + std::to_string(done + i / 9 + 1) +
                                   " has a coordinate that is not a finite number");
                }
            }
        }
        // Some exporters store a NaN normal for a degenerate facet. The view leaves a zero normal
        // unchanged, so a normal with a NaN or infinite component is kept as zero.
        for (std::size_t t = 0; t < n; ++t) {
            float* normal = normals + 3 * t;
            if (!is_finite_bits(normal[0]) || !is_finite_bits(normal[1]) ||
                !is_finite_bits(normal[2])) {
                normal[0] = normal[1] = normal[2] = 0.0f;
            }
        }
        grow_bounds(mesh, vertices, n * 3);
        done += n;
    }
    finish_bounds(mesh);
    return mesh;
}

// ---------------------------------------------------------------------------------------------
// ASCII STL
//
//   solid [name]
//     facet normal nx ny nz
//       outer loop
//         vertex x y z      (three times)
//       endloop
//     endfacet              (any number of facets)
//   endsolid [name]         (any number of solid blocks)
//
// Keywords in any case, separated by any white space; line ends LF, CRLF or CR.

struct Word {
    std::string_view text;
    std::uint64_t line = 0;
    bool too_long = false;
};

template <class Source>
class WordReader {
  public:
    explicit WordReader(Source& source) : m_source(source), m_buffer(new char[kTextChunkBytes]) {}

    // The next word, or false at the end of the input. The text stays valid until the next call.
    bool next(Word& word)
    {
        if (m_has_pending) {
            m_has_pending = false;
            word = m_pending;
            return true;
        }
        for (;;) {
            if (m_pos == m_end && !refill(0)) {
                return false;
            }
            const char c = m_buffer[m_pos];
            if (!is_space(c)) {
                break;
            }
            // A CR counts as a line end; an LF right after it belongs to the same one.
            if (c == '\r' || (c == '\n' && !m_after_cr)) {
                ++m_line;
            }
            m_after_cr = c == '\r';
            ++m_pos;
        }
        m_after_cr = false;
        word.line = m_line;
        word.too_long = false;
        std::size_t start = m_pos;
        for (;;) {
            while (m_pos < m_end && !is_space(m_buffer[m_pos])) {
                ++m_pos;
            }
            if (m_pos < m_end) {
                break;
            }
            const std::size_t kept = m_end - start;
            if (kept >= kMaxWordBytes) {
                // Too long for any keyword or number: drop it and skip its remaining bytes.
                word.too_long = true;
                start = m_pos = m_end;
                continue_skipping_long_word();
                start = m_pos;
                break;
            }
            std::memmove(m_buffer.get(), m_buffer.get() + start, kept);
            start = 0;
            m_pos = kept;
            if (!refill(kept)) {
                break;
            }
        }
        word.text = std::string_view(m_buffer.get() + start, m_pos - start);
        word.too_long = word.too_long || word.text.size() > kMaxWordBytes;
        return true;
    }

    // Puts back the word just read; the next call of next() returns it again.
    void unread(const Word& word)
    {
        m_pending = word;
        m_has_pending = true;
    }

    std::uint64_t line() const { return m_line; }

  private:
    // Replaces the buffer content after its first `keep` bytes with new input.
    bool refill(std::size_t keep)
    {
        const std::size_t got = m_source.read(m_buffer.get() + keep, kTextChunkBytes - keep);
        m_pos = keep;
        m_end = keep + got;
        return got > 0;
    }

    void continue_skipping_long_word()
    {
        for (;;) {
            if (m_pos == m_end && !refill(0)) {
                return;
            }
            while (m_pos < m_end && !is_space(m_buffer[m_pos])) {
                ++m_pos;
            }
            if (m_pos < m_end) {
                return;
            }
        }
    }

    Source& m_source;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_line = 1;
    bool m_after_cr = false;
    Word m_pending;
    bool m_has_pending = false;
};

template <class Source>
class AsciiParser {
  public:
    AsciiParser(Source& source, const std::string& name) : m_words(source), m_name(name) {}

    TriangleMesh parse(std::uint64_t file_size)
    {
        // Most exporters write 200 to 300 bytes per facet; reserving for 250 keeps the usual
        // file to one allocation without holding much more than the mesh needs.
        const std::size_t estimate = static_cast<std::size_t>(file_size / 250);
        m_mesh.vertices.reserve(estimate * 9);
        m_mesh.normals.reserve(estimate * 3);
        advise_huge_pages(m_mesh.vertices);
        advise_huge_pages(m_mesh.normals);
        start_bounds(m_mesh);

        Word word;
        bool any_solid = false;
        bool first = true;
        while (m_words.next(word)) {
            if (first) {
                // A UTF-8 byte order mark may come before the first word.
                first = false;
                if (word.text.substr(0, 3) == kByteOrderMark) {
                    word.text.remove_prefix(3);
                    if (word.text.empty()) {
                        continue;
                    }
                }
            }
            if (!is_keyword(word.text, "solid")) {
                if (any_solid) {
                    fail_at_line(
                        m_name, word.line,
                        "expected \"solid\" or the end of the file, found " + describe(word));
                }
                fail_at_line(m_name, word.line, "expected \"solid\", found " + describe(word));
            }
            any_solid = true;
            read_solid(word.line);
        }
        finish_bounds(m_mesh);
        return std::move(m_mesh);
    }

  private:
    // After "solid": its name, then facets up to "endsolid".
    void read_solid(std::uint64_t solid_line)
    {
        // The name is the rest of the "solid" line. A file written all on one line has its first
        // facet on that line too, so a keyword ends the name early.
        Word word;
        while (m_words.next(word)) {
            if (word.line != solid_line || is_keyword(word.text, "facet") ||
                is_keyword(word.text, "endsolid")) {
                m_words.unread(word);
                break;
            }
        }
        for (;;) {
            if (!m_words.next(word)) {
                fail_at_line(m_name, m_words.line(),
                             "the file ends inside a solid (\"endsolid\" is missing)");
            }
            if (is_keyword(word.text, "endsolid")) {
                skip_rest_of_line(word.line);
                return;
            }
            if (!is_keyword(word.text, "facet")) {
                fail_at_line(m_name, word.line,
                             "expected \"facet\" or \"endsolid\", found " + describe(word));
            }
            read_facet();
        }
    }

    // After "endsolid": its optional name is the rest of the line.
    void skip_rest_of_line(std::uint64_t line)
    {
        Word word;
        while (m_words.next(word)) {
            if (word.line != line) {
                m_words.unread(word);
                return;
            }
        }
    }

    void read_facet()
    {
        float normal[3];
        float vertices[9];
        expect("normal");
        bool normal_finite = true;
        for (float& component : normal) {
            normal_finite &= read_number(component, true);
        }
        if (!normal_finite) {
            std::fill(normal, normal + 3, 0.0f);
        }
        expect("outer");
        expect("loop");
        int vertex_count = 0;
        Word word;
        for (;;) {
            next_or_fail(word, "\"vertex\" or \"endloop\"");
            if (is_keyword(word.text, "endloop")) {
                break;
            }
            if (!is_keyword(word.text, "vertex")) {
                fail_at_line(m_name, word.line,
                             "expected \"vertex\" or \"endloop\", found " + describe(word));
            }
            if (vertex_count == 3) {
                fail_at_line(m_name, word.line, "a facet has more than three vertices");
            }
            for (int k = 0; k < 3; ++k) {
                read_number(vertices[3 * vertex_count + k], false);
            }
            ++vertex_count;
        }
        if (vertex_count != 3) {
            fail_at_line(m_name, word.line,
                         "a facet has " + std::to_string(vertex_count) +
                             (vertex_count == 1 ? " vertex" : " vertices") +
                             ", a triangle needs three");
        }
        expect("endfacet");
        m_mesh.normals.insert(m_mesh.normals.end(), normal, normal + 3);
        m_mesh.vertices.insert(m_mesh.vertices.end(), vertices, vertices + 9);
        grow_bounds(m_mesh, vertices, 3);
    }

    void next_or_fail(Word& word, const char* expected)
    {
        if (!m_words.next(word)) {
            fail_at_line(m_name, m_words.line(),
                         std::string("the file ends early: expected ") + expected);
        }
    }

    void expect(const char* keyword)
    {
        Word word;
        const std::string quoted = std::string("\"") + keyword + "\"";
        next_or_fail(word, quoted.c_str());
        if (!is_keyword(word.text, keyword)) {
            fail_at_line(m_name, word.line, "expected " + quoted + ", found " + describe(word));
        }
    }

    // Returns false for a NaN or infinite normal component. As in binary files, such a normal
    // (some exporters write one for a degenerate facet) is kept as zero; a vertex must be finite.
    bool read_number(float& out, bool is_normal)
    {
        Word word;
        next_or_fail(word, "a number");
        const NumberStatus status =
            word.too_long ? NumberStatus::not_a_number : parse_float(word.text, out);
        if (status == NumberStatus::ok) {
            return true;
        }
        if (status == NumberStatus::not_finite) {
            if (is_normal) {
                return false;
            }
            fail_at_line(m_name, word.line,
                         "a vertex coordinate is not a finite number: " + describe(word));
        }
        fail_at_line(m_name, word.line, "expected a number, found " + describe(word));
    }

    static std::string describe(const Word& word)
    {
        return word.too_long ? std::string("a very long word") : printable(word.text);
    }

    WordReader<Source> m_words;
    const std::string& m_name;
    TriangleMesh m_mesh;
};

bool starts_with_solid(std::string_view head)
{
    std::size_t i = 0;
    // A UTF-8 byte order mark and leading white space are allowed before "solid".
    if (head.substr(0, 3) == kByteOrderMark) {
        i = 3;
    }
    while (i < head.size() && is_space(head[i])) {
        ++i;
    }
    if (!is_keyword(head.substr(i, 5), "solid")) {
        return false;
    }
    return i + 5 == head.size() || is_space(head[i + 5]);
}

template <class Source>
TriangleMesh read_any(Source& source, const std::string& name)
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
            return read_binary(source, count, name);
        }
    }
    if (starts_with_solid(std::string_view(head, head_size))) {
        // Only the read() pieces of the source are used from here.
        AsciiParser<Source> parser(source, name);
        return parser.parse(size);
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

template <class Source>
TriangleMesh read_guarded(Source& source, const std::string& name)
{
    try {
        return read_any(source, name);
    } catch (const std::bad_alloc&) {
        fail(name, "out of memory while reading the file");
    } catch (const std::length_error&) {
        fail(name, "out of memory while reading the file");
    }
}

}  // namespace

TriangleMesh read_stl(const std::string& path)
{
    try {
        FileSource source(path);
        return read_guarded(source, path);
    } catch (const std::bad_alloc&) {
        fail(path, "out of memory while reading the file");
    } catch (const std::filesystem::filesystem_error& e) {
        fail(path, std::string("cannot read the file: ") + e.code().message());
    }
}

TriangleMesh read_stl_buffer(std::string_view data, const std::string& name)
{
    MemorySource source(data);
    return read_guarded(source, name);
}

}  // namespace tessik
