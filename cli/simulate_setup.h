/*
 * Gives a simulate run three steps to be called in order: options are checked into a
 * SimulateSetup, the program is read and carved with it, and the outcome is printed. Both later
 * steps take the same set-up by const reference, so the summary names the units and tools the
 * carving used. Option mistakes surface as UsageError in the first step and failures of the run as
 * RunError in the second, before there is a simulation to summarise. The option tables and help
 * text are inline constants, so every user of the header works from the same ones.
 */
#pragma once
// What `tessik simulate` shares between its two halves: tessik, which writes the STL, and
// tessik-render, which draws the PNG (tessik runs it for an output ending in .png). The options
// and help text, the set-up they give (tools, stock, cells, threads, units), the simulation run
// from the file to the carved field, and the summary.

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "sim/simulation.h"

namespace tessik::cli {

// Each entry holds the long name, the short letter (0 for none) and whether a value follows:
// --output takes one and has -o, --box takes none. The array's length is deduced from the entries.
// A new option needs an entry here and a passage in simulate_help; one that only a picture takes
// must also join simulate_picture_options, whose length is written by hand and has to be raised
// with it, as a surplus name does not compile.
inline constexpr std::array simulate_options{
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
    // The picture's, for a PNG output only.
    OptionInfo{"--size", 0, true},
    OptionInfo{"--view", 0, true},
    OptionInfo{"--stock-colour-by", 0, true},
    OptionInfo{"--colour-by", 0, true},
    OptionInfo{"--no-edges", 0, false},
    OptionInfo{"--box", 0, false},
    OptionInfo{"--axes", 0, false},
    OptionInfo{"--rapids", 0, false},
    OptionInfo{"--force", 0, false},
};

// The options that only a picture takes.
inline constexpr std::array<std::string_view, 8> simulate_picture_options{
    "--size", "--view", "--stock-colour-by", "--colour-by", "--no-edges",
    "--box",  "--axes", "--rapids"};

// This describes the command in one line. It has nothing to do with the figures of a finished run,
// which write_simulate_summary prints.
inline constexpr std::string_view simulate_summary =
    "carve the stock a 3-axis milling program leaves; write it as STL or draw it as PNG";

// One string made of adjacent literals, so each line needs its own "\n". It repeats in words what
// the code decides elsewhere and has to change with it: the 4 to 50000000 range of --cells, "in"
// as the default of --units, the order in which a tool is looked up, the first 100 crash lines,
// and the names and order of the summary lines.
inline constexpr std::string_view simulate_help =
    "Usage: tessik simulate FILE -o OUT.stl [--tool T=TOOL]... [--default-tool TOOL]\n"
    "                       [--stock X0,Y0,Z0,X1,Y1,Z1] [--cells N] [--cell-size S]\n"
    "                       [--units in|mm] [--arc-angle DEG] [--default-units in|mm]\n"
    "                       [--threads N] [--force]\n"
    "       tessik simulate FILE -o OUT.png [the same options] [--size WxH] [--view NAME]\n"
    "                       [--stock-colour-by depth|move] [--colour-by WHAT] [--no-edges]\n"
    "                       [--box] [--axes] [--rapids]\n"
    "\n"
    "Carves a box of stock with a 3-axis milling program (the tool's axis along Z) and writes\n"
    "the carved stock as a closed binary STL, or draws it as the viewer shows it (View > Show\n"
    "Stock) into a PNG picture. Every feed move cuts, and so does every rapid that dips into\n"
    "the stock: such a rapid is a crash, listed with its program line. The stock is a height\n"
    "field, one height per cell, each cell cut to the lowest surface of the tool swept along\n"
    "each straight move (arcs are their 2-degree pieces, as the viewer draws them). A summary\n"
    "goes to standard output, or to standard error when the output does.\n"
    "\n"
    "Tools:\n"
    "  --tool T=TOOL        the tool of T number T (repeatable), e.g. --tool 1='ball 1/16in'\n"
    "                       or --tool 2=vbit,0.5in,60\n"
    "  --default-tool TOOL  the tool of the moves before the program's first T word and of T\n"
    "                       numbers that have none (default: the settings file's 'default'\n"
    "                       entry, else flat 1/8in)\n"
    "  TOOL is a kind, a diameter and, for a V-bit or a bull nose, one more figure, separated\n"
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
    "  -o, --output OUT     OUT.stl: the carved stock; OUT.png: its picture (replaced only when\n"
    "                       the run succeeds)\n"
    "  --force              replace an output that is write-protected (refused without it)\n"
    "  -h, --help           show this text\n"
    "\n"
    "The picture (OUT.png only), drawn as `tessik render` draws designs:\n"
    "  --size WxH           picture size in pixels (default 580x460; each side 1 to 8192)\n"
    "  --view NAME          front, back, left, right, top, bottom or iso0 ... iso5 (default\n"
    "                       iso0)\n"
    "  --stock-colour-by depth|move\n"
    "                       the stock's faces coloured by their depth below its top, or by\n"
    "                       the move that cut them last, from the first to the last (default:\n"
    "                       the settings file's STOCK_COLOUR_BY, else depth); the uncut top in\n"
    "                       MODEL_COLOR\n"
    "  --colour-by WHAT     the path coloured by feed, tool, z or motion, with a legend, as\n"
    "                       `tessik render` colours it (default one colour)\n"
    "  --no-edges           do not draw the program's path over the stock\n"
    "  --box                draw the bounding box\n"
    "  --axes               draw the coordinate axes\n"
    "  --rapids             draw the rapid moves, dashed\n"
    "  Colours come from the settings file, as for `tessik render`; without a display the\n"
    "  picture is drawn on a private Xvfb server.\n"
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

// Whether the output is a picture: its name ends in ".png", in any case.
bool is_png_output(std::string_view output);

// What the options of a run ask for. Throws UsageError for options that do not read.
struct SimulateSetup {
    // Either "in" or "mm" once simulate_setup has run. The tools are parsed and described in it,
    // the summary labels lengths and the removed volume with it, and reading.units holds a copy,
    // so a change to one without the other would mix two units in one run.
    std::string units = "in";
    // Tools, stock bounds and grid limits, in the member order that simulate_setup's braces rely
    // on. The summary reads the tools from here again to describe each tool number the program
    // uses.
    sim::SimulationSetup simulation;
    // 0 means that --threads was not given, and it is passed on to the carving as it is; the help
    // text promises every core the program may use in that case. A given count lies between 1 and
    // 1024.
    unsigned threads = 0;
    // How the G-code is read: the units above, the arc angle and default units taken from the load
    // options, and report_line as the console. simulate_setup fills these one by one, so a set-up
    // built by hand has to do the same.
    sim::ProgramOptions reading;
};
// The result depends on more than `args`: the settings file is looked for from the working folder
// and HOME, and its TOOL entries come in beneath the tools given as options. Trouble in that file
// is reported and passed over, whereas a faulty option throws. The program to carve is not an
// input here; its name goes to run_simulation.
SimulateSetup simulate_setup(const Arguments& args);

// Reads the program and carves the whole of it. Reader messages go to standard error; throws
// RunError when the program could not be read whole or the stock not made.
std::unique_ptr<sim::Simulation> run_simulation(const std::string& file,
                                                const SimulateSetup& setup);

// Writes the summary of the run to `stream`; `triangles` is the mesh's count.
void write_simulate_summary(std::FILE* stream, const sim::Simulation& simulation,
                            const SimulateSetup& setup, std::size_t triangles);

}  // namespace tessik::cli
