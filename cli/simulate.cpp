// tessik simulate: the stock a 3-axis milling program leaves, carved on a height field and
// written as a closed binary STL.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/printable.h"
#include "base/text_pieces.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/gcode_common.h"
#include "cli/output.h"
#include "gcode/g_code_reader.h"
#include "model/atomic_file.h"
#include "model/file_bytes.h"
#include "model/load_design.h"
#include "model/settings_file.h"
#include "sim/simulation.h"
#include "stl/stl_writer.h"

namespace tessik::cli {

namespace {

constexpr std::array simulate_options{
    OptionInfo{"--output", 'o', true},
    OptionInfo{"--tool", 0, true},
    OptionInfo{"--default-tool", 0, true},
    OptionInfo{"--stock", 0, true},
    OptionInfo{"--cells", 0, true},
    OptionInfo{"--cell-size", 0, true},
    OptionInfo{"--threads", 0, true},
    OptionInfo{"--units", 0, true},
    OptionInfo{"--arc-angle", 0, true},
    OptionInfo{"--default-units", 0, true},
    force_option,
};

constexpr std::string_view simulate_help =
    "Usage: tessik simulate FILE -o OUT.stl [--tool T=SPEC]... [--default-tool SPEC]\n"
    "                       [--stock X0,Y0,Z0,X1,Y1,Z1] [--cells N] [--cell-size S]\n"
    "                       [--units in|mm] [--arc-angle DEG] [--default-units in|mm]\n"
    "                       [--threads N] [--force]\n"
    "\n"
    "Carves a box of stock with a 3-axis milling program (the tool's axis along Z) and writes\n"
    "the carved stock as a closed binary STL. Every feed move cuts, and so does every rapid\n"
    "that dips into the stock: such a rapid is a crash, listed with its program line. The\n"
    "stock is a height field, one height per cell, each cell cut to the lowest surface of the\n"
    "tool swept along each straight move (arcs are their 2-degree pieces, as the viewer draws\n"
    "them). A summary goes to standard output, or to standard error when the STL does.\n"
    "\n"
    "Tools:\n"
    "  --tool T=SPEC        the tool of T number T (repeatable), e.g. --tool 1='ball 1/16in'\n"
    "                       or --tool 2=vbit,0.5in,60\n"
    "  --default-tool SPEC  the tool of the moves before the program's first T word and of T\n"
    "                       numbers that have none (default: the settings file's 'default'\n"
    "                       entry, else flat 1/8in)\n"
    "  SPEC is a kind, a diameter and, for a V-bit or a bull nose, one more figure, separated\n"
    "  by blanks or commas; a length has its unit, in or mm (0.25in, 1/16in, 6mm):\n"
    "    flat D             flat end mill of diameter D\n"
    "    ball D             ball end mill\n"
    "    vbit D ANGLE       V-bit of included angle ANGLE degrees\n"
    "    bull D R           bull nose, its corners rounded to radius R\n"
    "  A T number that --tool does not give takes the tool of its TOOL line in the settings\n"
    "  file TessikView.txt (working folder, else home folder), such as\n"
    "  \"(TessikView_set TOOL  1 ball 1/16in )\" or \"(TessikView_set TOOL  default flat 6mm )\".\n"
    "  A T word selects a tool and M6 puts it in the spindle; before a program's first M6 a\n"
    "  T word alone does.\n"
    "\n"
    "Stock and cells:\n"
    "  --stock X0,Y0,Z0,X1,Y1,Z1  the stock's lowest and highest corner; a number left empty\n"
    "                       keeps its default (--stock ,,-0.75,,,): the x and y bounds of the\n"
    "                       feed moves widened by the largest tool radius, from the lowest feed\n"
    "                       move up to z = 0 when that is below 0, else up to the highest\n"
    "  --cells N            at most N cells (default 4000000; 4 to 50000000)\n"
    "  --cell-size S        cells at most S apart instead (in the units of --units)\n"
    "  --threads N          carve on N threads (default: every core the program may use)\n"
    "\n"
    "Reading:\n"
    "  --units in|mm        units of the simulation, the STL and the summary (default in)\n"
    "  --arc-angle DEG      degrees per line piece of an arc (default 2)\n"
    "  --default-units in|mm  units of a program that sets neither G20 nor G21 (default in)\n"
    "\n"
    "Output:\n"
    "  -o, --output OUT.stl the carved stock (replaced only when the run succeeds); a PNG\n"
    "                       picture of it needs the view and is not made yet\n"
    "  --force              replace an output that is write-protected (refused without it)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Summary: \"name: value\" lines: stock min and max, cells, cell size, one tool line per\n"
    "tool the program uses, moves, removed volume, crashes, one crash line per program line of\n"
    "a crashing rapid (the first 100), triangles.\n"
    "\n"
    "Not simulated: 4- and 5-axis programs, lathes, the material (feeds, speeds, the tool's\n"
    "load and deflection), the tool holder and shank colliding, undercuts.\n"
    "\n"
    "Exit status: 0 success (crashes or not), 1 the program could not be read whole or the\n"
    "stock not made or written, 2 usage error.\n";

// Numbers of the summary: six significant digits, locale-free.
std::string short_number(double value)
{
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string units_option(const Arguments& args)
{
    const std::optional<std::string> text = args.value("--units");
    if (!text) return "in";
    if (*text != "in" && *text != "mm") throw UsageError("--units: expected in or mm");
    return *text;
}

// The tool table: the settings file's TOOL lines, then --default-tool, then each --tool.
sim::ToolTable tool_table(const Arguments& args, const std::string& units)
{
    std::string entries;
    std::string settings_path;
    const char* home = std::getenv("HOME");
    if (const std::optional<std::string> path =
            find_settings_file(".", home != nullptr && home[0] != '\0' ? home : "")) {
        settings_path = *path;
        try {
            entries = read_settings_file(*path).TOOL.value_or("");
        } catch (const FileReadError& error) {
            report_error(std::string(error.what()) + "; simulating without its tools");
        }
    }
    std::vector<std::string> problems;
    sim::ToolTable table = sim::tool_table_from_settings(entries, units, problems);
    for (const std::string& problem : problems) {
        report_error(settings_path + ": " + problem + " (the entry is left out)");
    }
    try {
        if (const std::optional<std::string> spec = args.value("--default-tool")) {
            table.default_tool = sim::parse_tool_spec(*spec, units);
        }
        for (const auto& [name, value] : args.options) {
            if (name != "--tool") continue;
            const std::size_t equals = value.find('=');
            const std::optional<std::int32_t> number =
                equals == std::string::npos
                    ? std::nullopt
                    : sim::parse_tool_number(std::string_view(value).substr(0, equals));
            if (!number) {
                throw UsageError(
                    "--tool: expected T=SPEC with T a tool number, e.g. --tool "
                    "1='ball 1/16in', not '" +
                    printable(value, 200) + "'");
            }
            table.tools[*number] = sim::parse_tool_spec(value.substr(equals + 1), units);
        }
    } catch (const sim::SimError& error) {
        throw UsageError(error.what());
    }
    return table;
}

sim::StockBounds stock_bounds(const Arguments& args)
{
    sim::StockBounds bounds;
    const std::optional<std::string> text = args.value("--stock");
    if (!text) return bounds;
    const std::vector<std::string_view> items = split_pieces(*text, ',');
    if (items.size() != 6) {
        throw UsageError(
            "--stock: expected six numbers X0,Y0,Z0,X1,Y1,Z1 (an empty one keeps "
            "its default), not '" +
            printable(*text, 200) + "'");
    }
    for (std::size_t k = 0; k < 6; ++k) {
        if (!items[k].empty()) bounds[k] = parse_number(items[k], "--stock");
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (bounds[axis] && bounds[axis + 3] && !(*bounds[axis] < *bounds[axis + 3])) {
            throw UsageError(std::string("--stock: ") + "XYZ"[axis] + "0 must be below " +
                             "XYZ"[axis] + "1");
        }
    }
    return bounds;
}

sim::GridOptions grid_options(const Arguments& args)
{
    sim::GridOptions grid;
    if (const std::optional<std::string> text = args.value("--cells")) {
        const long cells = parse_integer(*text, "--cells");
        if (cells < 4 || std::size_t(cells) > sim::kMaxCells) {
            throw UsageError("--cells: must be 4 to 50000000");
        }
        grid.max_cells = std::size_t(cells);
    }
    if (const std::optional<std::string> text = args.value("--cell-size")) {
        grid.cell_size = parse_number(*text, "--cell-size");
        if (!(*grid.cell_size > 0.0)) throw UsageError("--cell-size: must be above 0");
    }
    return grid;
}

// The text of a tool line: "T1 ball 0.0625in", with the default said.
std::string tool_line(std::int32_t number, const sim::ToolTable& table, const std::string& units)
{
    const std::string spec = sim::tool_spec(table.tool_for(number), units);
    if (number == kNoTool) return "before any T word: " + spec + " (the default tool)";
    const std::string name = "T" + std::to_string(number) + " " + spec;
    return table.holds(number)
               ? name
               : name + " (the default tool: T" + std::to_string(number) + " has none)";
}

int run_simulate(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    const std::string output = args.required("--output");
    if (output.size() >= 4) {
        std::string tail = output.substr(output.size() - 4);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (tail == ".png") {
            throw UsageError(
                "PNG output needs the view, which does not draw the stock yet; "
                "write an STL file (-o OUT.stl)");
        }
    }
    const std::string units = units_option(args);
    const LoadOptions load = load_options(args);  // --arc-angle, --default-units
    const sim::ToolTable tools = tool_table(args, units);
    sim::SimulationSetup setup{tools, stock_bounds(args), grid_options(args)};
    unsigned threads = 0;
    if (const std::optional<std::string> text = args.value("--threads")) {
        const long n = parse_integer(*text, "--threads");
        if (n < 1 || n > 1024) throw UsageError("--threads: must be 1 to 1024");
        threads = unsigned(n);
    }
    refuse_output_over_input(file, output, "--output");

    sim::ProgramOptions reading;
    reading.units = units;
    reading.arc_angle = load.gcode.arc_angle;
    reading.default_units = load.gcode.default_units;
    reading.console = report_line;
    sim::SimProgram program = sim::read_program(file, reading);
    for (const std::string& message : program.messages) report_line(message);
    if (!program.units_note.empty()) report_line(program.units_note);
    if (const std::optional<std::string> failure =
            failure_text(DesignKind::gcode, program.outcome)) {
        throw RunError(file + ": " + *failure + "; no output written");
    }
    if (program.changed_while_read) throw RunError(*program.changed_while_read);

    std::optional<sim::Simulation> simulation;
    sim::StockMesh mesh;
    try {
        simulation.emplace(std::move(program), setup);
        simulation->carve_to(simulation->program().moves.size(), {threads, {}});
        mesh = simulation->mesh({false});
    } catch (const sim::SimError& error) {
        throw RunError(file + ": " + error.what() + "; no output written");
    } catch (const std::bad_alloc&) {
        throw RunError(file + ": out of memory; no output written");
    }

    AtomicFile stl(output, write_protected_rule(args));
    write_binary_stl(mesh.mesh, "binary STL: stock carved by " + printable_ascii(file, 60),
                     [&stl](std::string_view bytes) { stl.write(bytes); });
    stl.commit();

    const bool stl_on_stdout = output == "-" || same_file(output, "/dev/stdout");
    OutputBuffer out(stl_on_stdout ? stderr : stdout);
    const auto line = [&out](std::string_view name, const std::string& value) {
        out.text(name);
        out.text(": ");
        out.text(value);
        out.put('\n');
    };
    const sim::Grid& grid = simulation->grid();
    const sim::StockBox& box = simulation->stock();
    line("stock min", short_number(box.min[0]) + " " + short_number(box.min[1]) + " " +
                          short_number(box.min[2]));
    line("stock max", short_number(box.max[0]) + " " + short_number(box.max[1]) + " " +
                          short_number(box.max[2]));
    line("cells", grouped_count(std::size_t(grid.nx)) + " x " +
                      grouped_count(std::size_t(grid.ny)) + " = " + grouped_count(grid.cells()));
    line("cell size", short_number(grid.dx) + " x " + short_number(grid.dy) + " " + units);
    const sim::SimProgram& read = simulation->program();
    for (const std::int32_t number : read.tool_numbers)
        line("tool", tool_line(number, tools, units));
    const std::size_t rapids = static_cast<std::size_t>(std::count_if(
        read.moves.begin(), read.moves.end(), [](const sim::SimMove& move) { return move.rapid; }));
    std::string moves = grouped_count(read.moves.size()) + " (" + grouped_count(rapids) +
                        (rapids == 1 ? " rapid" : " rapids");
    if (read.rapids_left_out > 0) {
        moves += "; " + grouped_count(read.rapids_left_out) +
                 (read.rapids_left_out == 1 ? " rapid" : " rapids") +
                 " from a place not set yet left out";
    }
    line("moves", moves + ")");
    line("removed volume", short_number(simulation->removed_volume()) + " " + units + "^3");
    std::vector<std::uint32_t> lines;
    for (const sim::Crash& crash : simulation->crashes()) {
        if (lines.empty() || lines.back() != crash.line) lines.push_back(crash.line);
    }
    line("crashes", grouped_count(simulation->crashes().size()));
    constexpr std::size_t kListed = 100;
    for (std::size_t k = 0; k < lines.size() && k < kListed; ++k) {
        line("crash", "line " + std::to_string(lines[k]) + " (a rapid into the stock)");
    }
    if (lines.size() > kListed) {
        line("crash", grouped_count(lines.size() - kListed) + " more lines not listed");
    }
    line("triangles", grouped_count(mesh.mesh.triangle_count()));
    out.flush();
    return exit_ok;
}

}  // namespace

const Command simulate_command{"simulate",
                               "carve the stock a 3-axis milling program leaves; write it as STL",
                               simulate_help, simulate_options, run_simulate};

}  // namespace tessik::cli
