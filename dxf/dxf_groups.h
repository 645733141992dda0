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

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace tessik {

// The one error type of the DXF library; what() is the message shown to the user.
class DxfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace dxf {

// The reader a group code names, which is also the kind of value it produces.
enum class ValueKind : std::uint8_t { Null, Text, Real, Integer };

// One group value: null, text, real or integer.
class GroupValue {
  public:
    GroupValue() = default;
    GroupValue(std::string_view text) : m_value(text) {}
    GroupValue(const char* text) : m_value(std::string_view(text)) {}
    GroupValue(double real) : m_value(real) {}
    GroupValue(std::int64_t integer) : m_value(integer) {}
    GroupValue(int integer) : m_value(std::int64_t{integer}) {}

    ValueKind kind() const { return static_cast<ValueKind>(m_value.index()); }
    bool is_null() const { return kind() == ValueKind::Null; }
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
    // The alternatives are in the order of ValueKind.
    std::variant<std::monostate, std::string_view, double, std::int64_t> m_value;
};

struct GroupPair {
    int code = 0;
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

// Converts a value text with the reader of `code`. Nothing when the code has no reader
// (negative, or 1072 and above) or the reader refuses the text: such a pair is dropped.
std::optional<GroupValue> convert_group_value(int code, std::string_view text);

// Reads a group code line: the text, less surrounding white space, must be a decimal integer
// with an optional sign. Nothing when it is not; integers too large for an int give
// kGroupCodeCount (or -1 when negative), codes that have no reader.
std::optional<int> parse_group_code(std::string_view line);

}  // namespace dxf
}  // namespace tessik
