// tessik split: cut a G-code program along a line into two programs.

#include <array>
#include <iterator>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/gcode_common.h"
#include "model/atomic_file.h"

namespace tessik::cli {

namespace {

constexpr std::size_t split_options_count =
    std::size(gcode_reader_options) + std::size(gcode_writer_options) + 5;

constexpr std::array<OptionInfo, split_options_count> split_options = [] {
    std::array<OptionInfo, split_options_count> all{};
    std::size_t n = 0;
    for (const OptionInfo& option : gcode_reader_options) all[n++] = option;
    for (const OptionInfo& option : gcode_writer_options) all[n++] = option;
    all[n++] = OptionInfo{"--at", 0, true};
    all[n++] = OptionInfo{"--angle", 0, true};
    all[n++] = OptionInfo{"--left", 0, true};
    all[n++] = OptionInfo{"--right", 0, true};
    all[n++] = force_option;
    return all;
}();

constexpr std::string_view split_usage =
    "Usage: tessik split IN --at X,Y --angle DEG --left L.ngc --right R.ngc [--force]\n"
    "                   [writer options]\n"
    "\n"
    "Cuts a G-code program along a straight line into two programs. The line passes through\n"
    "the point X,Y; with --angle 0 it is the vertical line x = X, and DEG turns the program\n"
    "against it (degrees, counter-clockwise). Cutting moves on the side of larger x (in that\n"
    "turned frame) go to the left program, the others to the right program; a move that\n"
    "crosses the line is cut at the crossing, and every other record (comments, rapid moves,\n"
    "settings) goes to both. Both outputs are written only when both succeed.\n"
    "The moves between the cuts of each side are generated as with --gen-rapids (always on\n"
    "here): retract to the safe height, rapid to the next cut, plunge.\n"
    "\n"
    "  --at X,Y              a point of the split line (default 0,0)\n"
    "  --angle DEG           angle of the split (default 0)\n"
    "  --left L.ngc          the program of the one side\n"
    "  --right R.ngc         the program of the other side\n"
    "  --force               replace an output that is write-protected (refused without it)\n"
    "  -h, --help            show this text\n"
    "\n";

const std::string split_help = gcode_command_help(split_usage);

int run_split(const Arguments& args)
{
    const std::string& input = args.only_operand("input program IN");
    const std::string left = args.required("--left");
    const std::string right = args.required("--right");
    if (same_destination(left, right)) {
        throw UsageError("--left and --right name the same file");
    }
    refuse_output_over_input(input, left, "--left");
    refuse_output_over_input(input, right, "--right");
    std::array<double, 3> shift{0.0, 0.0, 0.0};
    if (auto text = args.value("--at")) {
        const std::vector<double> values = parse_number_list(*text, 2, 2, "--at");
        shift = {values[0], values[1], 0.0};
    }
    const double angle =
        args.has("--angle") ? parse_number(*args.value("--angle"), "--angle") : 0.0;
    WriterOptions options = writer_options(args);
    // Each side keeps only its own cuts; the program's rapid moves were made for the whole and
    // would drag the tool across the other side's cuts, so the moves between cuts are always
    // generated (retract to the safe height, rapid, plunge).
    options.gen_rapids = true;

    // Each record is cut and written to its side as it is read: no record list is kept.
    AtomicFile left_file(left, write_protected_rule(args));
    AtomicFile right_file(right, write_protected_rule(args));
    LineOutput left_lines(left_file);
    LineOutput right_lines(right_file);
    G_Code_Reader reader;
    std::optional<ProgramWriter> left_writer;
    std::optional<ProgramWriter> right_writer;
    // The writers start with the first record: the reading has set the units by then.
    const auto start_writers = [&] {
        if (left_writer) return;
        const WriterSettings& settings = options;
        left_writer.emplace(reader, settings, left_lines.sink());
        right_writer.emplace(reader, settings, right_lines.sink());
    };
    GCodeRecordList one;
    stream_program(reader, input, args, [&](GCodeRecord&& record) {
        start_writers();
        one.clear();
        one.push_back(std::move(record));
        reader.left_side.clear();
        reader.right_side.clear();
        reader.split_code(one, shift, angle);
        for (const GCodeRecord& out : reader.left_side) left_writer->write(out);
        for (const GCodeRecord& out : reader.right_side) right_writer->write(out);
    });
    on_program(input, start_writers);
    left_lines.flush();
    right_lines.flush();
    commit_together({&left_file, &right_file});
    return exit_ok;
}

}  // namespace

const Command split_command{"split", "cut a G-code program along a line into two programs",
                            split_help, split_options, run_split};

}  // namespace tessik::cli
