#pragma once
// DXF group pairs and their values.
//
// An ASCII DXF text is a sequence of group pairs: a line holding an integer group code, then a
// line holding the value. The group code alone fixes the kind of the value: text, real,
// integer, or null for the codes whose values this reader has no use for. The table `funs`
// names the kind for every code from 0 to 1071; pairs of any other code are dropped. Codes 210
// to 239 (the extrusion direction) are reals.
//
// Text values are views into the text being read, so a pair (and every record built from
// pairs) lives no longer than that text. Group codes and numbers are ASCII; any other text is
// kept byte for byte, whatever its encoding.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tessik {

// The one error type of the DXF library; what() is the message shown to the user.
class DxfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace dxf {

// The reader a group code names, which is also the kind of value it produces. Invalid is no
// reader's kind: it marks a value its reader refused (see NumberFault).
enum class ValueKind : std::uint8_t { Null, Text, Real, Integer, Invalid };

// Why a real or integer reader refused a value text.
enum class NumberFault : std::uint8_t { None, NotANumber, OutOfRange };

// A value text that its reader refused, kept so that an error can say why.
struct NotANumber {
    std::string_view text;
    bool operator==(const NotANumber&) const = default;
};
struct OutOfRange {
    std::string_view text;
    bool operator==(const OutOfRange&) const = default;
};

// One group value: null, text, real or integer, or a refused number (kind Invalid), which
// equals no text and is no number.
class GroupValue {
  public:
    GroupValue() = default;
    GroupValue(NotANumber bad) : m_value(bad) {}
    GroupValue(OutOfRange bad) : m_value(bad) {}
    GroupValue(std::string_view text) : m_value(text) {}
    GroupValue(const char* text) : m_value(std::string_view(text)) {}
    GroupValue(double real) : m_value(real) {}
    GroupValue(std::int64_t integer) : m_value(integer) {}
    GroupValue(int integer) : m_value(std::int64_t{integer}) {}

    ValueKind kind() const
    {
        return static_cast<ValueKind>(std::min<std::size_t>(m_value.index(), 4));
    }
    bool is_invalid() const { return kind() == ValueKind::Invalid; }
    // For a refused number: why, and its text.
    NumberFault fault() const
    {
        if (std::holds_alternative<NotANumber>(m_value)) return NumberFault::NotANumber;
        if (std::holds_alternative<OutOfRange>(m_value)) return NumberFault::OutOfRange;
        return NumberFault::None;
    }
    std::string_view refused_text() const
    {
        if (const auto* b = std::get_if<NotANumber>(&m_value)) return b->text;
        if (const auto* b = std::get_if<OutOfRange>(&m_value)) return b->text;
        return {};
    }
    bool is_text() const { return kind() == ValueKind::Text; }

    // True only for a text value equal to `text`: a real, integer or null never equals a text.
    bool equals_text(std::string_view text) const
    {
        const auto* t = std::get_if<std::string_view>(&m_value);
        return t != nullptr && *t == text;
    }
    // The text of a text value; empty for the other kinds.
    std::string_view text() const
    {
        const auto* t = std::get_if<std::string_view>(&m_value);
        return t != nullptr ? *t : std::string_view{};
    }
    // A real or integer value as a real; nothing for text and null.
    std::optional<double> number() const
    {
        if (const auto* r = std::get_if<double>(&m_value)) return *r;
        if (const auto* i = std::get_if<std::int64_t>(&m_value)) return static_cast<double>(*i);
        return std::nullopt;
    }
    // An integer value, or a real truncated toward zero when it fits; nothing otherwise.
    std::optional<std::int64_t> integer() const;

    bool operator==(const GroupValue&) const = default;

  private:
    // The alternatives are in the order of ValueKind; both refused kinds map to Invalid.
    std::variant<std::monostate, std::string_view, double, std::int64_t, NotANumber, OutOfRange>
        m_value;
};

struct GroupPair {
    int code = 0;
    std::uint32_t line = 0;  // 1-based line of the group code in the text; 0 when not known
    GroupValue value;
};

// Group codes 0 to 1071 have a reader; 1072 and above have none.
inline constexpr int kGroupCodeCount = 1072;

// The reader table: for every group code below kGroupCodeCount the kind of its value.
extern const std::array<ValueKind, kGroupCodeCount> funs;

// The library's one number parser: a real in decimal notation (optional sign, fraction and
// exponent), allowing surrounding spaces and tabs and one leading '+'. The whole text must be
// the number; infinities, NaN and values beyond the range of a double are refused.
std::optional<double> parse_real(std::string_view text);

// The value readers. read_string returns its text unchanged; read_float reads a real by
// parse_real; read_int reads a real and truncates it toward zero (1.9 gives 1, 1e3 gives 1000),
// refusing values beyond 64 bits; read_none discards the text. An empty optional means that the
// text is not a number (the pair is then dropped).
inline std::string_view read_string(std::string_view text)
{
    return text;
}
std::optional<double> read_float(std::string_view text);
std::optional<std::int64_t> read_int(std::string_view text);
inline GroupValue read_none(std::string_view)
{
    return {};
}

// Why parse_real refuses `text`: NotANumber for a text that is no number (a word, "nan", an
// empty text), OutOfRange for a number beyond the range of a double (310 digits, 1e999, "inf");
// None when it takes it.
NumberFault real_fault(std::string_view text);

// Converts a value text with the reader of `code`. Nothing when the code has no reader
// (negative, or 1072 and above) or the reader refuses the text: such a pair is dropped.
std::optional<GroupValue> convert_group_value(int code, std::string_view text);
// The same, except that a refused number comes back as an Invalid value saying why.
std::optional<GroupValue> convert_group_value_keeping_faults(int code, std::string_view text);

// File text fit to quote in a message: control bytes (below 0x20, and 0x7f) become '?', and a
// text longer than `max_bytes` is cut there and ends in "...".
std::string printable(std::string_view text, std::size_t max_bytes = 40);

// Reads a group code line: the text, less surrounding white space, must be a decimal integer
// with an optional sign. Nothing when it is not; integers too large for an int give
// kGroupCodeCount (or -1 when negative), codes that have no reader.
std::optional<int> parse_group_code(std::string_view line);

}  // namespace dxf
}  // namespace tessik
