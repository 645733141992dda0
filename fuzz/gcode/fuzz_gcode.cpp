// Fuzz target: a G-code program read the way the viewer reads it (arcs in the XY plane turned
// into line pieces of 2 degrees, lengths in inches), then its cutting path extracted. Reading
// ends in records and messages or in GCodeError; anything else is a finding.
#include "gcode/g_code_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    tessik::G_Code_Reader reader;
    try {
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
    } catch (const tessik::GCodeError&) {
        // The window still shows the records read so far.
    }
    try {
        const tessik::PathPointList path = reader.generate_tool_paths(reader.g_code_data);
        (void)path;
    } catch (const tessik::GCodeError&) {
    }
    return 0;
}
