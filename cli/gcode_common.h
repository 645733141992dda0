#pragma once
// What the G-code subcommands (gcode, split, probe) share: reading a program for rewriting, and
// the writer's options.

#include <exception>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "gcode/g_code_reader.h"
#include "gcode/program_writer.h"
#include "model/atomic_file.h"

namespace tessik::cli {

// The writer's options of the command line are the writer's own settings; the command line
// leaves WriteAll (every word written only where it changes) and FSCALE (rotary feeds scaled) at
// their defaults.
using WriterOptions = WriterSettings;

// The options every G-code subcommand reads: --units and --arc-angle for the reader, the rest for
// the writer. Append a subcommand's own options to these.
inline constexpr OptionInfo gcode_reader_options[] = {
    {"--units", 0, true},
    {"--arc-angle", 0, true},
    {"--default-units", 0, true},
};
inline constexpr OptionInfo gcode_writer_options[] = {
    {"--gen-rapids", 0, false},     {"--z-safe", 0, true},       {"--plunge-feed", 0, true},
    {"--no-variables", 0, false},   {"--wrap", 0, true},         {"--rstock", 0, true},
    {"--reverse-rotary", 0, false}, {"--no-comments", 0, false}, {"--preamble", 0, true},
    {"--postamble", 0, true},       {"--places", 0, true},
};

// Help text of the reader and writer options, for the subcommands' --help.
extern const std::string_view gcode_reader_help;
extern const std::string_view gcode_writer_help;

// The whole --help text of a subcommand that reads and writes a program: its own `usage`, the
// reader's and the writer's options, and the exit statuses.
std::string gcode_command_help(std::string_view usage);

// Runs `work` (the library working on the program read from `input`) and returns what it
// returns; an error it throws becomes a RunError that names the input, so nothing is written
// (running out of memory says so in words).
template <typename Work>
auto on_program(const std::string& input, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const FileWriteError&) {
        throw;  // names its output
    } catch (const std::bad_alloc&) {
        throw RunError(input + ": out of memory");
    } catch (const std::exception& error) {
        throw RunError(input + ": " + error.what());
    }
}

// Reads the writer's options. Throws UsageError for a bad value.
WriterOptions writer_options(const Arguments& args);

// Reads the program at `path` for rewriting, handing each record to `on_record` as it is read
// (G_Code_Reader::stream_g_code): no record list is kept. Arcs in the XY plane stay arcs; output
// in the units of --units ("in" unless given). Reader messages go to standard error. Throws
// RunError when the file cannot be opened or read to its end (nothing is written from a part of
// a program); an error of `on_record` ends the reading and names the input.
// A second reading of the same program (`quiet`) says nothing: the first has said it all.
void stream_program(G_Code_Reader& reader, const std::string& path, const Arguments& args,
                    const std::function<void(GCodeRecord&&)>& on_record, bool quiet = false);

// Program lines written to an output file in blocks of 64 KiB, each with its line feed. An output
// written in place (standard output, a pipe) gets them only at the final flush, so that a run
// that fails part-way sends it nothing, as a file it would have replaced keeps its old text.
class LineOutput {
  public:
    explicit LineOutput(AtomicFile& file) : m_file(file) {}
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void line(std::string_view text)
    {
        m_block.append(text);
        m_block += '\n';
        if (m_block.size() >= kBlock && !m_file.in_place()) flush();
    }
    // Lines that end in their line feeds already.
    void text(std::string_view lines)
    {
        m_block.append(lines);
        if (m_block.size() >= kBlock && !m_file.in_place()) flush();
    }
    // Writes what is left; throws FileWriteError.
    void flush()
    {
        m_file.write(m_block);
        m_block.clear();
    }
    ProgramWriter::LineSink sink()
    {
        return [this](std::string&& text) { line(text); };
    }

  private:
    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    AtomicFile& m_file;
    std::string m_block;
};

}  // namespace tessik::cli
