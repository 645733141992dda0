#pragma once
// A G-code program as the simulation takes it: its moves in order, each with its tool, reduced to
// what carving needs (32 bytes a move). Arcs come as their line pieces, as the viewer draws them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reading.h"

namespace tessik::sim {

struct SimMove {
    float start[3] = {0.0f, 0.0f, 0.0f};  // the tool's tip: x, y, z
    float end[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t line = 0;  // program line of the move (1-based)
    std::uint16_t tool = 0;  // index in SimProgram::tool_numbers
    bool rapid = false;      // a rapid (G0), else a feed move
};
static_assert(sizeof(SimMove) <= 32, "moves are held by the million");

struct SimProgram {
    std::vector<SimMove> moves;
    // The T number of each tool index (kNoTool for moves before the program's first T word), in
    // the order the program first uses them.
    std::vector<std::int32_t> tool_numbers;
    std::string units = "in";  // of every length: "in" or "mm"
    // How the reading ended, its warnings (with their lines) and its units note; the moves are
    // those read before the end.
    ReadOutcome outcome;
    std::vector<std::string> messages;
    std::string units_note;
    // Set when the file was written to or replaced while it was read.
    std::optional<std::string> changed_while_read;
    std::size_t rapids_left_out = 0;  // rapids from a place the program had not set yet
};

struct ProgramOptions {
    std::string units = "in";          // of the simulation's lengths
    double arc_angle = 2.0;            // degrees per line piece of an arc
    std::string default_units = "in";  // of a program that sets neither G20 nor G21
    // The reader's console lines (arc radius warnings); empty: standard output.
    MessageSink console;
    // Told as the file is read (bytes of its size); false stops the reading (`cancelled`).
    ReadProgress progress;
    // The reader's budgets (G_Code_Reader::max_records, max_loop_passes; 0: the reader's
    // own), lowered for fuzzing.
    std::size_t max_records = 0;
    std::size_t max_loop_passes = 0;
};

// The most tools (distinct T numbers) a simulated program may use.
inline constexpr std::size_t kMaxProgramTools = 65535;

// Reads the program file `path` for the simulation: the moves as the record stream gives them,
// each rapid that starts from a place the program has not set yet left out (as the viewer leaves
// it out). Never throws for a problem of the file: it is in `outcome` (a coordinate beyond 1e30,
// which the simulation's floats cannot carry, fails the reading). May throw std::bad_alloc.
SimProgram read_program(const std::string& path, const ProgramOptions& options = {});

// The same for a program held in memory (tests, fuzzing).
SimProgram read_program_text(std::string_view text, const ProgramOptions& options = {});

}  // namespace tessik::sim
