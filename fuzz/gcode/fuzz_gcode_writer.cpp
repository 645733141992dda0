// Fuzz target: the G-code writer fed by the reader, with its round trip checked. A program is
// read with its arcs kept (in millimetres when the input's first byte is odd, to reach the
// writer's unit words too), the records are written back as G-code, and the written program is
// read again. The second reading must give the same moves: the same end points, one after the
// other, within the written precision (4 decimal places), and the same coordinates known. A
// difference aborts, which libFuzzer reports.
#include "gcode/g_code_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// The end points of the move records, in order.
std::vector<tessik::GPoint> move_ends(const tessik::GCodeRecordList& records)
{
    std::vector<tessik::GPoint> ends;
    for (const tessik::GCodeRecord& record : records) {
        if (const auto* rapid = std::get_if<tessik::RapidMove>(&record)) {
            ends.push_back(rapid->end);
        } else if (const auto* line = std::get_if<tessik::LinearMove>(&record)) {
            ends.push_back(line->end);
        } else if (const auto* arc = std::get_if<tessik::ArcMove>(&record)) {
            ends.push_back(arc->end);
        }
    }
    return ends;
}

// Within half a unit of the 4th decimal, with room for the text's own rounding of big numbers.
bool close_enough(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b)) return a == b || (std::isnan(a) && std::isnan(b));
    return std::abs(a - b) <= 0.5e-4 * (1.0 + 1e-9) + 1e-12 * std::max(std::abs(a), std::abs(b));
}

bool same_moves(const std::vector<tessik::GPoint>& first, const std::vector<tessik::GPoint>& second)
{
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const tessik::GCoord& a = first[i][axis];
            const tessik::GCoord& b = second[i][axis];
            if (a.is_set() != b.is_set()) return false;
            if (a.is_set() && !close_enough(a.number(), b.number())) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    const bool mm = size > 0 && (data[0] & 1) != 0;
    tessik::G_Code_Reader reader;
    try {
        reader.read_g_code_buffer(program, false, 2.0, mm ? "mm" : "in", "");
    } catch (const tessik::GCodeError&) {
        return 0;  // only a whole reading has a defined round trip
    }
    if (reader.read_end != tessik::ReadEnd::complete) return 0;
    std::string written;
    try {
        for (const std::string& line : reader.generategcode(reader.g_code_data)) {
            written += line;
            written += '\n';
        }
    } catch (const tessik::GCodeError&) {
        return 0;
    }
    tessik::G_Code_Reader again;
    try {
        again.read_g_code_buffer(written, false, 2.0, mm ? "mm" : "in", "");
    } catch (const tessik::GCodeError&) {
        std::abort();  // the writer wrote what the reader refuses
    }
    if (!same_moves(move_ends(reader.g_code_data), move_ends(again.g_code_data))) std::abort();
    return 0;
}
