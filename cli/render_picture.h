#pragma once
// A picture drawn headless by the viewer's own widget, as `tessik render` and `tessik simulate`
// (for a PNG output) draw theirs: the options they share, the colours of the settings file and
// the drawing itself.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>

#include "cli/options.h"
#include "model/load_design.h"
#include "model/settings_file.h"
#include "view/core/path_colours.h"

namespace tessik {
class EZ_OpenGL_Frame;
}

namespace tessik::cli {

struct RenderColours {
    std::array<int, 4> model{255, 255, 0, 255};
    std::array<int, 4> edge{200, 200, 0, 255};
    std::array<int, 4> back{0, 0, 0, 255};
};

// The viewer's settings file, found and read as the window does; none when there is none or it
// cannot be read (said on standard error).
std::optional<SettingsValues> startup_settings_values();
// Its three colours; a colour of more than four integers gives its first four.
RenderColours settings_colours();

struct PictureOptions {
    std::array<int, 2> size{580, 460};
    std::string view_name = "iso0";
    bool faces = true, edges = true, box = false, axes = false, rapids = false;
    PathColouring colouring = PathColouring::one;
};
// --size, --view, --no-faces, --no-edges, --box, --axes, --rapids, --colour-by. Throws
// UsageError.
PictureOptions picture_options(const Arguments& args);

// What a design's paths are coloured by besides their rows (its moves' runs, a drawing's colours
// and layers), taken from it for the view's set_path_facts.
PathFacts path_facts_of(LoadedDesign& design);

// Draws the picture: a view of options.size, its defaults, the colours and the options' flags,
// then `fill` puts the scene into it (the camera is set to options.view_name and the paths'
// colouring to options.colouring afterwards), and the whole picture comes back as PNG. Starts a
// private display when there is none; throws RunError when OpenGL drawing is not available or
// fails.
QByteArray draw_picture(const PictureOptions& options, const RenderColours& colours,
                        const std::function<void(EZ_OpenGL_Frame&)>& fill);

}  // namespace tessik::cli
