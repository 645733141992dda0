// Fuzz target: the bracketed expression evaluator alone, on any text. It gives a number text or
// throws GCodeError; anything else is a finding.
#include "gcode/g_code_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tessik::G_Code_Reader reader;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        const std::string value = reader.EXPRESSION_EVAL(line);
        (void)value;
    } catch (const tessik::GCodeError&) {
    }
    return 0;
}
