// The ASCII form of STL, read word by word from a reused 1 MiB buffer.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/printable.h"
#include "stl/stl_parts.h"

namespace tessik::stl_parts {
namespace {

// Bytes per read of an ASCII file.
constexpr std::size_t kTextChunkBytes = std::size_t{1} << 20;
// No keyword or number of an ASCII STL file is longer than this; longer words (a long solid name)
// are skipped without being kept.
constexpr std::size_t kMaxWordBytes = 128;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

enum class NumberStatus { ok, not_a_number, not_finite, out_of_range };

// The one number parser of the STL reader. An ASCII STL number is a decimal float with an optional
// sign (a '+' too) and exponent. It must fill the whole word. inf and nan parse but are reported
// as not_finite; a value too large for a float is out_of_range, one too small becomes zero.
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
            return NumberStatus::out_of_range;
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

class WordReader {
  public:
    explicit WordReader(ByteSource& source) : m_source(source), m_buffer(new char[kTextChunkBytes])
    {
    }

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

    ByteSource& m_source;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_line = 1;
    bool m_after_cr = false;
    Word m_pending;
    bool m_has_pending = false;
};

// Facets handed to the sink at a time: few enough that the batch stays in the cache.
constexpr std::size_t kBatchTriangles = 1024;

class AsciiParser {
  public:
    AsciiParser(ByteSource& source, const std::string& name, TriangleSink& sink)
        : m_words(source), m_name(name), m_sink(sink)
    {
    }

    void parse(std::uint64_t file_size)
    {
        // Most exporters write 200 to 300 bytes per facet; reserving for 250 keeps the usual
        // file to one allocation without holding much more than the mesh needs.
        m_sink.expect(static_cast<std::size_t>(file_size / 250), false);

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
        flush();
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
        float* normal = m_normals + 3 * m_batched;
        float* vertices = m_vertices + 9 * m_batched;
        expect("normal");
        for (int k = 0; k < 3; ++k) {
            read_number(normal[k], true);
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
        if (++m_batched == kBatchTriangles) {
            flush();
        }
    }

    // Hands the facets read since the last flush to the sink.
    void flush()
    {
        if (m_batched > 0) {
            m_sink.append(m_vertices, m_normals, m_batched);
            m_batched = 0;
        }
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

    // A NaN or infinite normal component is read as a NaN: as in binary files, such a normal
    // (some exporters write one for a degenerate facet) is then kept as zero by the sink. A
    // vertex coordinate must be finite.
    void read_number(float& out, bool is_normal)
    {
        Word word;
        next_or_fail(word, "a number");
        const NumberStatus status =
            word.too_long ? NumberStatus::not_a_number : parse_float(word.text, out);
        if (status == NumberStatus::ok) {
            return;
        }
        if (status == NumberStatus::not_finite) {
            if (is_normal) {
                out = std::numeric_limits<float>::quiet_NaN();
                return;
            }
            fail_at_line(m_name, word.line,
                         "a vertex coordinate is not a finite number: " + describe(word));
        }
        if (status == NumberStatus::out_of_range) {
            fail_at_line(
                m_name, word.line,
                "number out of range (beyond 3.4e38, the largest float): " + describe(word));
        }
        fail_at_line(m_name, word.line, "expected a number, found " + describe(word));
    }

    static std::string describe(const Word& word)
    {
        // Bytes that are not printable ASCII shown as '?', long words cut.
        return word.too_long ? std::string("a very long word")
                             : "\"" + printable_ascii(word.text, 40) + "\"";
    }

    WordReader m_words;
    const std::string& m_name;
    TriangleSink& m_sink;
    // The facets not yet handed to the sink.
    float m_vertices[9 * kBatchTriangles];
    float m_normals[3 * kBatchTriangles];
    std::size_t m_batched = 0;
};

}  // namespace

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

void read_ascii(ByteSource& source, const std::string& name, TriangleSink& sink)
{
    // The batch (48 KiB) on the heap, not the stack.
    auto parser = std::make_unique<AsciiParser>(source, name, sink);
    parser->parse(source.size());
}

}  // namespace tessik::stl_parts
