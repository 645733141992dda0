#include "sim/program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <unordered_map>

#include "base/open_file.h"
#include "gcode/g_code_reader.h"

namespace tessik::sim {

namespace {

// Beyond this the floats of a move lose their meaning (and a double past the float range does
// not convert at all).
constexpr double kMaxCoordinate = 1e30;

// Turns the reader's records into moves as they come.
class MoveCollector {
  public:
    explicit MoveCollector(SimProgram& program) : m_program(program) {}

    void reserve(std::size_t moves) { m_program.moves.reserve(moves); }

    void add(const GCodeRecord& record)
    {
        if (const auto* linear = std::get_if<LinearMove>(&record)) {
            put(linear->start, linear->end, linear->line, linear->tool, false);
        } else if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            if (rapid_is_placed(*rapid)) {
                put(rapid->start, rapid->end, rapid->line, rapid->tool, true);
            } else {
                ++m_program.rapids_left_out;
            }
        }
        // Arc records are not made: the program is read with its arcs as line pieces.
    }

  private:
    static float coordinate(const GCoord& c, std::uint32_t line)
    {
        const double v = c.number();
        if (!(std::abs(v) <= kMaxCoordinate)) {
            char text[32];
            const auto [end, error] =
                std::to_chars(text, text + sizeof text, v, std::chars_format::general, 3);
            throw GCodeError("ERROR: G-Code Line " + std::to_string(line) +
                             ": the program reaches " +
                             std::string(text, error == std::errc() ? end : text) +
                             ", beyond the largest coordinate simulated (1e30)");
        }
        return static_cast<float>(v);
    }

    void put(const GPoint& start, const GPoint& end, std::uint32_t line, std::int32_t tool,
             bool rapid)
    {
        SimMove move;
        for (int axis = 0; axis < 3; ++axis) {
            move.start[axis] = coordinate(start[axis], line);
            move.end[axis] = coordinate(end[axis], line);
        }
        move.line = line;
        move.tool = tool_index(tool, line);
        move.rapid = rapid;
        m_program.moves.push_back(move);
    }

    std::uint16_t tool_index(std::int32_t number, std::uint32_t line)
    {
        if (m_last_number == number && m_last_index >= 0) {
            return static_cast<std::uint16_t>(m_last_index);
        }
        auto found = m_index.find(number);
        if (found == m_index.end()) {
            if (m_program.tool_numbers.size() >= kMaxProgramTools) {
                throw GCodeError("ERROR: G-Code Line " + std::to_string(line) +
                                 ": the program uses more than 65535 tools");
            }
            found = m_index.emplace(number, m_program.tool_numbers.size()).first;
            m_program.tool_numbers.push_back(number);
        }
        m_last_number = number;
        m_last_index = static_cast<long>(found->second);
        return static_cast<std::uint16_t>(found->second);
    }

    SimProgram& m_program;
    std::unordered_map<std::int32_t, std::size_t> m_index;
    std::int32_t m_last_number = 0;
    long m_last_index = -1;
};

std::string error_text(const std::exception& error)
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "out of memory"
                                                                  : std::string(error.what());
}

// The reader's ending as the simulation's outcome: a raised error is the failure's text, a file
// that did not open or a reading that stopped early keeps the reader's reason.
void take_end(const G_Code_Reader& reader, const std::optional<std::string>& error,
              SimProgram& program)
{
    program.messages = reader.messages;
    program.units_note = reader.units_note();
    ReadOutcome& outcome = program.outcome;
    outcome.end = reader.read_end;
    if (reader.read_end == ReadEnd::unreadable || reader.read_end == ReadEnd::stopped_early) {
        outcome.stop_message = reader.stop_message;
        if (reader.read_end == ReadEnd::unreadable) program.messages.clear();
    }
    if (error && reader.read_end != ReadEnd::cancelled) {
        outcome.end = ReadEnd::failed;
        outcome.error = *error;
    }
}

template <typename Read>
SimProgram read_with(const ProgramOptions& options, Read&& read)
{
    SimProgram program;
    program.units = options.units;
    G_Code_Reader reader;
    reader.default_units = options.default_units;
    if (options.console) reader.set_message_sink(options.console);
    reader.progress = options.progress;
    if (options.max_records > 0) reader.max_records = options.max_records;
    if (options.max_loop_passes > 0) reader.max_loop_passes = options.max_loop_passes;
    MoveCollector collector(program);
    std::optional<std::string> error;
    try {
        read(reader, collector);
    } catch (const std::exception& e) {
        error = error_text(e);
        if (reader.read_end != ReadEnd::failed && reader.read_end != ReadEnd::cancelled) {
            reader.read_end = ReadEnd::failed;  // an error before the reading began
        }
    }
    take_end(reader, error, program);
    return program;
}

}  // namespace

SimProgram read_program(const std::string& path, const ProgramOptions& options)
{
    const std::optional<FileStamp> before = stamp_of_path(path);
    SimProgram program = read_with(options, [&](G_Code_Reader& reader, MoveCollector& collector) {
        // Room for a move every 8 bytes, as far as the reader's budget goes: pages of the
        // reserve that are never written cost nothing, while growing the list would copy it.
        if (before) {
            collector.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(reader.max_records, before->size / 8 + 1024)));
        }
        reader.stream_g_code(
            path, [&](GCodeRecord&& record) { collector.add(record); }, true, options.arc_angle,
            options.units, "");
    });
    if (before && program.outcome.end != ReadEnd::cancelled && stamp_of_path(path) != before) {
        program.changed_while_read = changed_while_read_message(path);
    }
    return program;
}

SimProgram read_program_text(std::string_view text, const ProgramOptions& options)
{
    return read_with(options, [&](G_Code_Reader& reader, MoveCollector& collector) {
        // The moves read before an error are kept, as a streamed reading keeps them.
        std::exception_ptr failure;
        try {
            reader.read_g_code_buffer(text, true, options.arc_angle, options.units, "");
        } catch (...) {
            failure = std::current_exception();
        }
        for (const GCodeRecord& record : reader.g_code_data) collector.add(record);
        reader.g_code_data.clear();
        if (failure) std::rethrow_exception(failure);
    });
}

}  // namespace tessik::sim
