// Fuzz target: the G-code writer fed by the reader. A program is read with its arcs kept (in
// millimetres when the input's first byte is odd, to reach the writer's unit words too), the
// records are written back as G-code, and the written program is read again.
#include "gcode/g_code_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    const bool mm = size > 0 && (data[0] & 1) != 0;
    tessik::G_Code_Reader reader;
    try {
        reader.read_g_code_buffer(program, false, 2.0, mm ? "mm" : "in", "");
    } catch (const tessik::GCodeError&) {
    }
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
    }
    return 0;
}
