/*
 * Supplies the constants from which both render_command entries are built, the one in tessik and
 * the one in tessik-render. tessik passes the words after "render" on unparsed through
 * exec_renderer, and tessik-render then checks them against the option table. The table settles
 * only which words are accepted and which take a value; ranges, names and defaults are decided by
 * the code that looks an option up by its long name. Nothing here depends on Qt or OpenGL, so
 * tessik can include it without loading those libraries.
 */
#pragma once
// The options and help text of `tessik render`. The command itself is the program tessik-render
// (render.cpp), which tessik runs with the same arguments; both know the text.

#include <array>
#include <string_view>

#include "cli/options.h"

namespace tessik::cli {

inline constexpr std::string_view render_summary =
    "draw a design file as the viewer shows it, into a PNG";

// Each row gives the long name, the short letter (0 for none) and whether a value follows. The
// long name must match the text passed to has(), value() or required() exactly, or the option is
// accepted and then ignored. That --output must be given is enforced by required() in run_render,
// not here. -h and --help have no row because parse_arguments handles them itself.
inline constexpr std::array render_options{
    OptionInfo{"--output", 'o', true},      OptionInfo{"--size", 0, true},
    OptionInfo{"--view", 0, true},          OptionInfo{"--no-faces", 0, false},
    OptionInfo{"--no-edges", 0, false},     OptionInfo{"--box", 0, false},
    OptionInfo{"--axes", 0, false},         OptionInfo{"--dxf-units", 0, true},
    OptionInfo{"--arc-angle", 0, true},     OptionInfo{"--rapids", 0, false},
    OptionInfo{"--default-units", 0, true}, OptionInfo{"--force", 0, false},
    OptionInfo{"--colour-by", 0, true},
};

// Several facts here are copies of values kept in code and must change with them: 580x460 and iso0
// are the defaults of PictureOptions, the limit of 8192 is in parse_size, and the view names are
// in view_names. The exit statuses are those of options.h. The adjacent literals join into one
// string, so a line without its closing newline would run into the next.
inline constexpr std::string_view render_help =
    "Usage: tessik render FILE -o OUT.png [--size WxH] [--view NAME] [--no-faces] [--no-edges]\n"
    "                     [--box] [--axes] [--rapids] [--dxf-units NAME] [--arc-angle DEG]\n"
    "                     [--colour-by feed|tool|z|motion|layer] [--force]\n"
    "\n"
    "Draws the picture the viewer shows for an STL, DXF or G-code file with the viewer's own\n"
    "drawing code and writes it as a PNG.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.png  the picture to write (replaced only when rendering succeeds)\n"
    "  --size WxH            picture size in pixels (default 580x460, the viewer's view;\n"
    "                        each side 1 to 8192)\n"
    "  --view NAME           front, back, left, right, top, bottom or iso0 ... iso5\n"
    "                        (default iso0, the view of a newly loaded file)\n"
    "  --no-faces            do not fill the triangles of a mesh\n"
    "  --no-edges            do not draw triangle edges, nor the paths of a DXF or G-code file\n"
    "                        (in the viewer one switch shows both)\n"
    "  --box                 draw the bounding box\n"
    "  --axes                draw the coordinate axes\n"
    "  --rapids              draw the rapid moves of a G-code program, dashed, in the edge\n"
    "                        colour at half brightness (View > Show Rapids in the viewer)\n"
    "  --colour-by WHAT      colour the paths by feed rate, tool (T number), Z height or\n"
    "                        motion (feed, arc, plunge) of a G-code program, or by the layer\n"
    "                        colours of a DXF drawing, with a legend in the top-left corner\n"
    "                        (View > Colour Paths By in the viewer); default one colour\n"
    "  --dxf-units NAME      unit of a DXF drawing that names none (default Millimeters, or\n"
    "                        Inches for a drawing whose $MEASUREMENT is 0, imperial)\n"
    "  --arc-angle DEG       degrees per line piece of a G-code arc (default 2)\n"
    "  --default-units in|mm  units of a G-code program that sets neither G20 nor G21\n"
    "                        (default in)\n"
    "  --force               replace an output that is write-protected (refused without it)\n"
    "  -h, --help            show this text\n"
    "\n"
    "Colours: MODEL_COLOR, EDGE_COLOR and BACK_COLOR from the viewer's settings file\n"
    "TessikView.txt in the working folder, else in the home folder; the viewer's defaults when\n"
    "there is none.\n"
    "\n"
    "Headless use: rendering needs OpenGL through a window system. When neither DISPLAY nor\n"
    "WAYLAND_DISPLAY is set, or DISPLAY cannot be opened, the command starts its own virtual\n"
    "X server (Xvfb, package xvfb), renders with Mesa's software renderer and stops the\n"
    "server again. Nothing is shown on a screen in either case.\n"
    "\n"
    "The drawing is done by tessik-render, installed beside tessik, so that the other\n"
    "commands start without loading any window-system or OpenGL library.\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be read or drawn, 2 usage error.\n";

}  // namespace tessik::cli
