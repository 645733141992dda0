// Fuzz target: a G-code program read the way the viewer reads it (arcs in the XY plane turned
// into line pieces of 2 degrees, lengths in inches), then its cutting path extracted. Reading
// ends in records and messages or in GCodeError; anything else is a finding. The streamed
// reading must draw the very same rows, rapids included, and end the same way.
#include "gcode/g_code_reader.h"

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
    tessik::G_Code_Reader reader;
    reader.max_records = kRecords;
    try {
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
    } catch (const tessik::GCodeError&) {
        // The window still shows the records read so far.
    }
    const tessik::PathPointList path = reader.generate_tool_paths(reader.g_code_data);
    const tessik::PathPointList rapids = reader.generate_rapid_paths(reader.g_code_data);

    tessik::G_Code_Reader streamed;
    streamed.max_records = kRecords;
    const tessik::GCodePaths paths = streamed.read_g_code_paths_buffer(program);
    if (streamed.read_end != reader.read_end || streamed.messages != reader.messages) std::abort();
    require_same(paths.tool_paths, path);
    require_same(paths.rapid_paths, rapids);
    return 0;
}
