/*
 * Turns the parsed arguments into a SimulateSetup, reads and carves the program with it, and
 * prints the result as "name: value" lines. The units are settled first because the tool texts are
 * parsed and described in them; tools, stock bounds and grid limits then go into one simulation
 * setup. Bad option values end in UsageError before the program file is read, while reading and
 * carving failures become RunError. The summary draws on both the finished simulation, which owns
 * the program, and the setup, which still holds the tool table and units.
 */
#include "cli/simulate_setup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/printable.h"
#include "base/text_pieces.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/output.h"
#include "gcode/g_code_reader.h"
#include "model/file_bytes.h"
#include "model/load_design.h"
#include "model/settings_file.h"

namespace tessik::cli {

namespace {

// Numbers of the summary: six significant digits, locale-free.
std::string short_number(double value)
{
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[32];
    // The longest result, such as -1.23457e+308, is far shorter than the buffer. 0.0625 stays
    // "0.0625", while 1234567 becomes "1.23457e+06".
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
    // An unset HOME is a null pointer, from which no string may be made, so unset and empty both
    // become an empty home folder.
    if (const std::optional<std::string> path =
            find_settings_file(".", home != nullptr && home[0] != '\0' ? home : "")) {
        settings_path = *path;
        // A settings file that cannot be read does not end the run: entries stays empty and the
        // tools come from the options and the table's own default.
        try {
            entries = read_settings_file(*path).TOOL.value_or("");
        } catch (const FileReadError& error) {
            report_error(std::string(error.what()) + "; simulating without its tools");
        }
    }
    std::vector<std::string> problems;
    // Faulty TOOL entries are gathered in problems and only reported, unlike a faulty tool on the
    // command line, which ends the run.
    sim::ToolTable table = sim::tool_table_from_settings(entries, units, problems);
    for (const std::string& problem : problems) {
        report_error(settings_path + ": " + problem + " (the entry is left out)");
    }
    try {
        if (const std::optional<std::string> description = args.value("--default-tool")) {
            table.default_tool = sim::parse_tool(*description, units);
        }
        // The whole option list is walked because --tool may be repeated. A later entry for the
        // same number replaces an earlier one, and either replaces the settings file's tool.
        for (const auto& [name, value] : args.options) {
            if (name != "--tool") continue;
            // Only the first '=' divides the value: "1=ball 1/16in" gives number 1 and tool "ball
            // 1/16in". Without a '=' the number stays empty and takes the same error as an
            // unreadable one, so substr(equals + 1) below is never reached with npos.
            const std::size_t equals = value.find('=');
            const std::optional<std::int32_t> number =
                equals == std::string::npos
                    ? std::nullopt
                    : sim::parse_tool_number(std::string_view(value).substr(0, equals));
            if (!number) {
                throw UsageError(
                    "--tool: expected T=TOOL with T a tool number, e.g. --tool "
                    "1='ball 1/16in', not '" +
                    printable(value, 200) + "'");
            }
            table.tools[*number] = sim::parse_tool(value.substr(equals + 1), units);
        }
    } catch (const sim::SimError& error) {
        throw UsageError(error.what());
    }
    return table;
}

sim::StockBounds stock_bounds(const Arguments& args)
{
    // Elements 0 to 2 are the lowest corner and 3 to 5 the highest, each optional; an unset one
    // means the default. ",,-0.75,,," therefore sets bounds[2] alone.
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
        // An axis is compared only when both its ends were given. Negating "below" also refuses
        // equal ends: with 0,0,-1,0,2,0 the x axis fails and the message names X0 and X1.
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
        // The lower limit is tested first, since a negative count converted to std::size_t would
        // turn into a huge one. The message spells out the upper limit, so it has to follow
        // kMaxCells.
        if (cells < 4 || std::size_t(cells) > sim::kMaxCells) {
            throw UsageError("--cells: must be 4 to 50000000");
        }
        grid.max_cells = std::size_t(cells);
    }
    if (const std::optional<std::string> text = args.value("--cell-size")) {
        grid.cell_size = parse_number(*text, "--cell-size");
        // Written as "not above 0" so that a NaN would be refused along with zero and negative
        // sizes.
        if (!(*grid.cell_size > 0.0)) throw UsageError("--cell-size: must be above 0");
    }
    return grid;
}

// The text of a tool line: "T1 ball 0.0625in", with the default said.
std::string tool_line(std::int32_t number, const sim::ToolTable& table, const std::string& units)
{
    const std::string description = sim::describe_tool(table.tool_for(number), units);
    // kNoTool stands for the moves before the first T word, so this line is worded without a T
    // number.
    if (number == kNoTool) return "before any T word: " + description + " (the default tool)";
    const std::string name = "T" + std::to_string(number) + " " + description;
    return table.holds(number)
               ? name
               : name + " (the default tool: T" + std::to_string(number) + " has none)";
}

}  // namespace

bool is_png_output(std::string_view output)
{
    // Needed before the subtraction below, which would wrap around for a shorter name. A name that
    // is just ".png" counts as a picture.
    if (output.size() < 4) return false;
    std::string tail(output.substr(output.size() - 4));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".png";
}

SimulateSetup simulate_setup(const Arguments& args)
{
    SimulateSetup setup;
    setup.units = units_option(args);
    const LoadOptions load = load_options(args);  // --arc-angle, --default-units
    // The braces fill the members in order: tools, stock, grid. They are also evaluated in that
    // order, so a bad tool is reported before a bad --stock or --cells.
    setup.simulation = {tool_table(args, setup.units), stock_bounds(args), grid_options(args)};
    if (const std::optional<std::string> text = args.value("--threads")) {
        const long n = parse_integer(*text, "--threads");
        // Checked while still a long, so the conversion to unsigned cannot change the value.
        // Without --threads the field keeps its 0.
        if (n < 1 || n > 1024) throw UsageError("--threads: must be 1 to 1024");
        setup.threads = unsigned(n);
    }
    setup.reading.units = setup.units;
    setup.reading.arc_angle = load.gcode.arc_angle;
    setup.reading.default_units = load.gcode.default_units;
    setup.reading.console = report_line;
    return setup;
}

std::unique_ptr<sim::Simulation> run_simulation(const std::string& file, const SimulateSetup& setup)
{
    sim::SimProgram program = sim::read_program(file, setup.reading);
    // The reader's messages are printed before the outcome is tested, so they are seen even when
    // the run then fails.
    for (const std::string& message : program.messages) report_line(message);
    if (!program.units_note.empty()) report_line(program.units_note);
    if (const std::optional<std::string> failure =
            failure_text(DesignKind::gcode, program.outcome)) {
        throw RunError(file + ": " + *failure + "; no output written");
    }
    if (program.changed_while_read) throw RunError(*program.changed_while_read);
    try {
        // The program is moved into the simulation, so from here on it must be reached through
        // simulation->program(). Its move count as the target below carves every move.
        auto simulation = std::make_unique<sim::Simulation>(std::move(program), setup.simulation);
        simulation->carve_to(simulation->program().moves.size(), {setup.threads, {}});
        return simulation;
    } catch (const sim::SimError& error) {
        throw RunError(file + ": " + error.what() + "; no output written");
    } catch (const std::bad_alloc&) {
        throw RunError(file + ": out of memory; no output written");
    }
}

void write_simulate_summary(std::FILE* stream, const sim::Simulation& simulation,
                            const SimulateSetup& setup, std::size_t triangles)
{
    OutputBuffer out(stream);
    const auto line = [&out](std::string_view name, const std::string& value) {
        out.text(name);
        out.text(": ");
        out.text(value);
        out.put('\n');
    };
    const std::string& units = setup.units;
    const sim::Grid& grid = simulation.grid();
    const sim::StockBox& box = simulation.stock();
    line("stock min", short_number(box.min[0]) + " " + short_number(box.min[1]) + " " +
                          short_number(box.min[2]));
    line("stock max", short_number(box.max[0]) + " " + short_number(box.max[1]) + " " +
                          short_number(box.max[2]));
    line("cells", grouped_count(std::size_t(grid.nx)) + " x " +
                      grouped_count(std::size_t(grid.ny)) + " = " + grouped_count(grid.cells()));
    line("cell size", short_number(grid.dx) + " x " + short_number(grid.dy) + " " + units);
    const sim::SimProgram& read = simulation.program();
    for (const std::int32_t number : read.tool_numbers)
        line("tool", tool_line(number, setup.simulation.tools, units));
    const std::size_t rapids = static_cast<std::size_t>(std::count_if(
        read.moves.begin(), read.moves.end(), [](const sim::SimMove& move) { return move.rapid; }));
    // The parenthesis opened here is closed only when the line is written, leaving room for the
    // optional part: "120 (8 rapids; 1 rapid from a place not set yet left out)". The rapids left
    // out are not among the 120.
    std::string moves = grouped_count(read.moves.size()) + " (" + grouped_count(rapids) +
                        (rapids == 1 ? " rapid" : " rapids");
    if (read.rapids_left_out > 0) {
        moves += "; " + grouped_count(read.rapids_left_out) +
                 (read.rapids_left_out == 1 ? " rapid" : " rapids") +
                 " from a place not set yet left out";
    }
    line("moves", moves + ")");
    line("removed volume", short_number(simulation.removed_volume()) + " " + units + "^3");
    std::vector<std::uint32_t> lines;
    for (const sim::Crash& crash : simulation.crashes()) {
        if (lines.empty() || lines.back() != crash.line) lines.push_back(crash.line);
    }
    line("crashes", grouped_count(simulation.crashes().size()));
    constexpr std::size_t kListed = 100;
    // With 130 different lines, 100 are listed and a last one says that 30 more are not.
    for (std::size_t k = 0; k < lines.size() && k < kListed; ++k) {
        line("crash", "line " + std::to_string(lines[k]) + " (a rapid into the stock)");
    }
    if (lines.size() > kListed) {
        line("crash", grouped_count(lines.size() - kListed) + " more lines not listed");
    }
    line("triangles", grouped_count(triangles));
    out.flush();
}

}  // namespace tessik::cli
