/*
 * Turns the two lines of a group pair into a code and a typed value. parse_group_code reads the
 * first line, and the conversion functions look the code up in funs and pass the second line to
 * the reader of that kind. Both numeric readers rest on parse_real; when one refuses, the
 * conversion calls real_fault to sort out why. Text values and refused texts are views of the
 * argument, so the caller's buffer must outlive them.
 */
#include "dxf/dxf_groups.h"

#include "base/printable.h"

#include <charconv>
#include <cmath>

namespace tessik::dxf {
namespace {

constexpr std::array<ValueKind, kGroupCodeCount> make_funs()
{
    // Zero-filled entries are ValueKind::Null. Both ends of a range passed to set are inclusive,
    // and the ranges below join without a gap up to 1071.
    std::array<ValueKind, kGroupCodeCount> table{};
    auto set = [&table](int first, int last, ValueKind kind) {
        for (int code = first; code <= last; ++code) table[static_cast<std::size_t>(code)] = kind;
    };
    set(0, 9, ValueKind::Text);
    set(10, 59, ValueKind::Real);
    set(60, 79, ValueKind::Integer);
    set(80, 89, ValueKind::Null);
    set(90, 99, ValueKind::Integer);
    set(100, 100, ValueKind::Text);
    set(101, 101, ValueKind::Null);
    set(102, 102, ValueKind::Text);
    set(103, 104, ValueKind::Null);
    set(105, 105, ValueKind::Text);
    set(106, 139, ValueKind::Null);
    set(140, 147, ValueKind::Real);
    set(148, 169, ValueKind::Null);
    set(170, 175, ValueKind::Integer);
    set(176, 209, ValueKind::Null);
    // The extrusion direction (210, 220, 230) places entities drawn in an object coordinate
    // system; the DXF format gives 210 to 239 real values.
    set(210, 239, ValueKind::Real);
    set(240, 279, ValueKind::Null);
    set(280, 289, ValueKind::Integer);
    set(290, 299, ValueKind::Null);
    set(300, 368, ValueKind::Text);
    set(369, 419, ValueKind::Null);
    // 420 to 429 are 32-bit integers: 420 is an entity's or a layer's true colour (0xRRGGBB).
    set(420, 429, ValueKind::Integer);
    set(430, 998, ValueKind::Null);
    set(999, 999, ValueKind::Text);
    set(1000, 1009, ValueKind::Text);
    set(1010, 1059, ValueKind::Real);
    set(1060, 1071, ValueKind::Integer);
    return table;
}

// parse_real strips only these two, so a '\r' left at the end of a value makes it NotANumber,
// whereas parse_group_code strips it through is_space.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Largest magnitude that truncates into a signed 64-bit integer: 2^63 itself does not.
constexpr double kInt64Limit = 9223372036854775808.0;

}  // namespace

const std::array<ValueKind, kGroupCodeCount> funs = make_funs();

std::optional<std::int64_t> GroupValue::integer() const
{
    if (const auto* i = std::get_if<std::int64_t>(&m_value)) return *i;
    if (const auto* r = std::get_if<double>(&m_value)) {
        const double t = std::trunc(*r);
        // Casting a double outside the 64-bit range is undefined, so the range is tested first.
        // NaN fails both comparisons and gives nothing.
        if (t > -kInt64Limit && t < kInt64Limit) return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

std::optional<double> parse_real(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    // from_chars takes a leading minus but no plus, so one plus is removed here. Without the check
    // that follows, "+-1" would read as -1.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-1" and "++1" are not numbers.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars stops at the first character it can't use, so "1.5mm" is caught by ptr, and it
    // accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

NumberFault real_fault(std::string_view text)
{
    if (parse_real(text)) return NumberFault::None;
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // On overflow ptr still moves past the whole number, so "1e999" goes on to the range test
    // while "1e999x" stops here. An empty text leaves ptr equal to end and needs its own test.
    if (ptr != end || text.empty()) return NumberFault::NotANumber;
    if (ec == std::errc::result_out_of_range || std::isinf(value)) return NumberFault::OutOfRange;
    return NumberFault::NotANumber;  // nan
}

std::optional<double> read_float(std::string_view text)
{
    return parse_real(text);
}

// The value passes through a double, so integers above 2^53 are kept only to a double's precision.
std::optional<std::int64_t> read_int(std::string_view text)
{
    const auto real = parse_real(text);
    if (!real) return std::nullopt;
    return GroupValue(*real).integer();
}

std::optional<GroupValue> convert_group_value(int code, std::string_view text)
{
    auto value = convert_group_value_keeping_faults(code, text);
    // A Null value is not a refusal: the pair comes back holding no data.
    if (value && value->is_invalid()) return std::nullopt;
    return value;
}

std::optional<GroupValue> convert_group_value_keeping_faults(int code, std::string_view text)
{
    if (code < 0 || code >= kGroupCodeCount) return std::nullopt;
    // Called only after a reader has refused. Under code 70, an integer, "1e30" parses as a real
    // but exceeds 2^63, so it gives OutOfRange; "abc" gives NotANumber.
    const auto refused = [text](bool integer) -> GroupValue {
        // A real that parses but does not fit in 64 bits is out of an integer's range.
        if (real_fault(text) == NumberFault::OutOfRange || (integer && parse_real(text))) {
            return OutOfRange{text};
        }
        return NotANumber{text};
    };
    switch (funs[static_cast<std::size_t>(code)]) {
        case ValueKind::Text:
            return GroupValue(read_string(text));
        case ValueKind::Real:
            if (const auto v = read_float(text)) return GroupValue(*v);
            return refused(false);
        case ValueKind::Integer:
            if (const auto v = read_int(text)) return GroupValue(*v);
            return refused(true);
        case ValueKind::Null:
        case ValueKind::Invalid:
            break;
    }
    return read_none(text);
}

std::string printable(std::string_view text, std::size_t max_bytes)
{
    // The qualifier is needed: an unqualified call would find this function and recurse.
    return tessik::printable(text, max_bytes);
}

std::optional<int> parse_group_code(std::string_view line)
{
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    bool negative = false;
    if (!line.empty() && (line.front() == '+' || line.front() == '-')) {
        negative = line.front() == '-';
        line.remove_prefix(1);
    }
    if (line.empty()) return std::nullopt;
    int value = 0;
    bool too_large = false;
    for (const char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        // Accumulation stops once value reaches 1072, so it never exceeds 10719 and cannot
        // overflow. The loop still runs on, so "99999x" is refused as no integer.
        if (!too_large) {
            value = value * 10 + (c - '0');
            if (value >= kGroupCodeCount) too_large = true;
        }
    }
    // Either result fails the bounds check in the conversion, so an oversized code gets no reader.
    if (too_large) return negative ? -1 : kGroupCodeCount;
    return negative ? -value : value;
}

}  // namespace tessik::dxf
