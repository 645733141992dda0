// tessik gcode: read, transform and write a G-code program with the library's writer.

#include <array>
#include <iterator>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/gcode_common.h"

namespace tessik::cli {

namespace {

// The 5 counts the entries added by hand in the table below and must change with them. Too small a
// total indexes past the array, which fails to compile in a constant expression; too large a total
// leaves a value-initialised entry at the end.
constexpr std::size_t gcode_options_count =
    std::size(gcode_reader_options) + std::size(gcode_writer_options) + 5;

constexpr std::array<OptionInfo, gcode_options_count> gcode_options = [] {
    std::array<OptionInfo, gcode_options_count> all{};
    std::size_t n = 0;
    for (const OptionInfo& option : gcode_reader_options) all[n++] = option;
    for (const OptionInfo& option : gcode_writer_options) all[n++] = option;
    all[n++] = OptionInfo{"--output", 'o', true};
    all[n++] = OptionInfo{"--scale", 0, true};
    all[n++] = OptionInfo{"--rotate", 0, true};
    all[n++] = OptionInfo{"--translate", 0, true};
    all[n++] = force_option;
    return all;
}();

constexpr std::string_view gcode_usage =
    "Usage: tessik gcode IN -o OUT [--units in|mm] [--scale SX,SY,SZ[,SF]] [--rotate DEG]\n"
    "                   [--translate X,Y,Z] [--force] [writer options]\n"
    "\n"
    "Reads a G-code program, transforms it and writes it again with the library's writer.\n"
    "The transform scales first (SX, SY, SZ for the axes, SF for the feed; default 1),\n"
    "then rotates about the Z axis by DEG degrees counter-clockwise, then translates.\n"
    "\n"
    "  -o, --output OUT      the program to write (replaced only when the run succeeds)\n"
    "  --scale SX,SY,SZ[,SF] scale factors\n"
    "  --rotate DEG          rotation about Z, degrees counter-clockwise\n"
    "  --translate X,Y,Z     added to every coordinate, in the output units\n"
    "  --force               replace an output that is write-protected (refused without it)\n"
    "  -h, --help            show this text\n"
    "\n";

// Must stay above gcode_command: objects in one source file are initialised in order of
// definition, and the command refers to this string's text.
const std::string gcode_help = gcode_command_help(gcode_usage);

int run_gcode(const Arguments& args)
{
    const std::string& input = args.only_operand("input program IN");
    const std::string output = args.required("--output");
    std::array<double, 4> scale{1.0, 1.0, 1.0, 1.0};
    if (auto text = args.value("--scale")) {
        const std::vector<double> values = parse_number_list(*text, 3, 4, "--scale");
        // A missing fourth value keeps its default of 1, so "2,2,1" gives {2, 2, 1, 1} and leaves
        // the feed unscaled.
        for (std::size_t i = 0; i < values.size(); ++i) scale[i] = values[i];
    }
    const double angle =
        args.has("--rotate") ? parse_number(*args.value("--rotate"), "--rotate") : 0.0;
    std::array<double, 3> shift{0.0, 0.0, 0.0};
    if (auto text = args.value("--translate")) {
        const std::vector<double> values = parse_number_list(*text, 3, 3, "--translate");
        shift = {values[0], values[1], values[2]};
    }
    const WriterOptions options = writer_options(args);
    // Refused before the output is opened and before any of the input is read.
    refuse_output_over_input(input, output, "--output");

    // Each record is transformed and written as it is read: no record list is kept.
    const bool turns = scale != std::array<double, 4>{1.0, 1.0, 1.0, 1.0} || angle != 0.0;
    // Compared exactly, so that an option spelling out the identity, such as --translate 0,0,0,
    // skips the transform like an absent one.
    const bool moves = shift != std::array<double, 3>{0.0, 0.0, 0.0};
    AtomicFile file(output, write_protected_rule(args));
    LineOutput lines(file);
    G_Code_Reader reader;
    std::optional<ProgramWriter> writer;
    // The writer starts with the first record: the reading has set the units by then.
    const auto start_writer = [&] {
        // Called for every record, but only the first call creates the writer.
        if (!writer) writer.emplace(reader, options, lines.sink());
    };
    // Holds the current record only; it is a list because the reader's transforms take and return
    // lists.
    GCodeRecordList one;
    stream_program(reader, input, args, [&](GCodeRecord&& record) {
        start_writer();
        one.clear();
        one.push_back(std::move(record));
        // Runs before the shift, so the shift itself is not scaled: X10 with --scale 2,1,1 and
        // --translate 5,0,0 becomes 10 * 2 + 5 = 25, not 30.
        if (turns) one = reader.scale_rotate_code(one, scale, angle).records;
        // The library moves the origin to the point given; the option moves the program.
        if (moves) one = reader.scale_translate(one, {-shift[0], -shift[1], -shift[2]});
        // Loops over the list instead of taking its first element, so whatever number of records a
        // transform returns is written.
        for (const GCodeRecord& out : one) writer->write(out);
    });
    // A program that yields no record never reaches the callback above, so the writer is started
    // here; after a first record this changes nothing.
    on_program(input, start_writer);
    // Must come before commit, or lines still held in the buffer would be missing from the file
    // that replaces the target. An exception anywhere earlier skips commit.
    lines.flush();
    file.commit();
    return exit_ok;
}

}  // namespace

const Command gcode_command{"gcode", "read, scale, rotate, translate and write a G-code program",
                            gcode_help, gcode_options, run_gcode};

}  // namespace tessik::cli
