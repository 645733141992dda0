// Fuzz target: the G-code writer fed by the reader, with its round trip checked. A program is
// read with its arcs kept (in millimetres when the input's first byte is odd, to reach the
// writer's unit words too), the records are written back as G-code, and the written program is
// read again. A whole reading must give a program that reads whole again and visits the same
// places (round_trip.h); a difference aborts, which libFuzzer reports.
#include "fuzz/gcode/round_trip.h"
#include "gcode/g_code_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    const bool mm = size > 0 && (data[0] & 1) != 0;
    // A few bytes may ask for a million line pieces (an arc of many turns), which take seconds
    // to write and read again: a lower budget keeps each run short. The second reading has room
    // for the moves the writer adds (its set-up block, moves to a start).
    constexpr std::size_t kRecords = 5'000;
    // A loop that never ends runs its budget of passes: a lower one keeps each run short.
    constexpr std::size_t kLoopPasses = 2'000;
    tessik::G_Code_Reader reader;
    reader.max_records = kRecords;
    reader.max_loop_passes = kLoopPasses;
    try {
        reader.read_g_code_buffer(program, false, 2.0, mm ? "mm" : "in", "");
    } catch (const tessik::GCodeError&) {
        // Only a whole reading has a defined round trip; the writer still gets the records.
    }
    const bool whole = reader.read_end == tessik::ReadEnd::complete;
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
    again.max_records = 2 * kRecords + 100;
    again.max_loop_passes = kLoopPasses;
    try {
        again.read_g_code_buffer(written, false, 2.0, mm ? "mm" : "in", "");
    } catch (const tessik::GCodeError&) {
        if (whole) std::abort();  // the writer wrote what the reader refuses
        return 0;
    }
    if (!whole) return 0;
    if (again.read_end != tessik::ReadEnd::complete) std::abort();
    if (tessik::round_trip::visits(reader.g_code_data, reader.accuracy) !=
        tessik::round_trip::visits(again.g_code_data, reader.accuracy)) {
        std::abort();
    }
    return 0;
}
