// Fuzz target: a G-code program read the way the viewer reads it (arcs in the XY plane turned
// into line pieces of 2 degrees, lengths in inches), then its cutting path extracted. Reading
// ends in records and messages or in GCodeError; anything else is a finding. The streamed
// reading must draw the very same rows, rapids included, and end the same way; read for its
// figures alone it must count and bound those rows exactly.
#include "gcode/g_code_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void require_same(const tessik::PathPointList& a, const tessik::PathPointList& b)
{
    if (a.size() != b.size()) std::abort();
    if (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(tessik::PathPoint)) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    // A few bytes may ask for a million line pieces (an arc of many turns), which take seconds
    // to read as records: a lower budget, the same for both readings, keeps each run short.
    constexpr std::size_t kRecords = 20'000;
    // A loop that never ends runs its budget of passes: a lower one keeps each run short.
    constexpr std::size_t kLoopPasses = 2'000;
    tessik::G_Code_Reader reader;
    reader.max_records = kRecords;
    reader.max_loop_passes = kLoopPasses;
    try {
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
    } catch (const tessik::GCodeError&) {
        // The window still shows the records read so far.
    }
    const tessik::PathPointList path = reader.generate_tool_paths(reader.g_code_data);
    const tessik::PathPointList rapids = reader.generate_rapid_paths(reader.g_code_data);

    tessik::G_Code_Reader streamed;
    streamed.max_records = kRecords;
    streamed.max_loop_passes = kLoopPasses;
    const tessik::GCodePaths paths = streamed.read_g_code_paths_buffer(program);
    if (streamed.read_end != reader.read_end || streamed.messages != reader.messages) std::abort();
    require_same(paths.tool_paths, path);
    require_same(paths.rapid_paths, rapids);

    tessik::G_Code_Reader counted;
    counted.max_records = kRecords;
    counted.max_loop_passes = kLoopPasses;
    counted.keep_rows = false;
    const tessik::GCodePaths figures = counted.read_g_code_paths_buffer(program);
    if (counted.read_end != reader.read_end || !figures.tool_figures ||
        !figures.tool_paths.empty()) {
        std::abort();
    }
    const tessik::PathFigures want = tessik::path_figures(path);
    const tessik::PathFigures& got = *figures.tool_figures;
    if (got.segments != want.segments || got.empty != want.empty ||
        std::memcmp(got.min.data(), want.min.data(), sizeof want.min) != 0 ||
        std::memcmp(got.max.data(), want.max.data(), sizeof want.max) != 0) {
        std::abort();
    }
    return 0;
}
