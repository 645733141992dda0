// tessik render: the picture the viewer shows for a design file, as a PNG.
//
// The picture is drawn by the viewer's own widget (EZ_OpenGL_Frame) into its off-screen frame
// buffer and read back; the widget is never mapped on a screen. Without a display the command
// starts a private Xvfb server (see headless_display.h). The picture of `tessik simulate` is
// drawn the same way (simulate_picture.cpp).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/render_options.h"
#include "cli/render_picture.h"
#include "model/atomic_file.h"
#include "model/file_bytes.h"
#include "model/settings_file.h"

#include "cli/headless_display.h"
#include "view/ez_opengl_frame.h"
#include "view/frame_picture.h"

#include <QApplication>
#include <QByteArray>

namespace tessik::cli {

namespace {

// The spellings --view accepts, compared exactly and case-sensitively. picture_options repeats
// them in its error text and render_help lists them for the user, so a new name has to be added in
// all three places, and set_view must understand it.
constexpr std::array<std::string_view, 12> view_names{
    "front", "back", "left", "right", "top",  "bottom",
    "iso0",  "iso1", "iso2", "iso3",  "iso4", "iso5",
};

std::array<int, 2> parse_size(const std::string& text)
{
    // Splits at the first x of either case: "480x360" gives "480" and "360". With "480x360x2" the
    // second part is "360x2", which parse_integer refuses because the whole word must be a number.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) throw UsageError("--size: expected WxH, e.g. 480x360");
    const long w = parse_integer(std::string_view(text).substr(0, x), "--size");
    const long h = parse_integer(std::string_view(text).substr(x + 1), "--size");
    // Checked while the sides are still long, so the casts to int below cannot lose anything.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) {
        throw UsageError("--size: each side must be 1 to 8192 pixels");
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

RenderColours settings_colours()
{
    // Starts from the defaults in RenderColours. Each colour is replaced on its own, so a settings
    // file that sets only EDGE_COLOR keeps the default model and background.
    RenderColours colours;
    const std::optional<SettingsValues> values = startup_settings_values();
    if (!values) return colours;
    // The four elements are read without a length check: a colour that is present must hold at
    // least four integers.
    const auto apply = [](const std::optional<std::vector<int>>& from, std::array<int, 4>& to) {
        if (from) to = {(*from)[0], (*from)[1], (*from)[2], (*from)[3]};
    };
    apply(values->MODEL_COLOR, colours.model);
    apply(values->EDGE_COLOR, colours.edge);
    apply(values->BACK_COLOR, colours.back);
    return colours;
}

std::optional<SettingsValues> startup_settings_values()
{
    const char* home = std::getenv("HOME");
    // getenv returns null for an unset HOME, so unset and empty are both passed on as empty text.
    const std::optional<std::string> path =
        find_settings_file(".", home != nullptr && home[0] != '\0' ? home : "");
    if (!path) return std::nullopt;
    // An unreadable settings file does not stop the picture: the reason is reported and the caller
    // gets nullopt, as if there were no file. Exceptions other than FileReadError pass through.
    try {
        return read_settings_file(*path);
    } catch (const FileReadError& error) {
        report_error(std::string(error.what()) + "; drawing with the default colours");
    }
    return std::nullopt;
}

PathFacts path_facts_of(LoadedDesign& design)
{
    // For a mesh the facts stay empty. The runs of a G-code program are moved out of the design,
    // so a second call on the same design would find them gone; a drawing's layers are only read.
    PathFacts facts;
    if (design.kind == DesignKind::gcode) {
        facts.program = true;
        facts.moves = std::move(design.move_runs);
    } else if (design.kind == DesignKind::dxf) {
        facts.colours = drawing_colour_runs(design.layer_rows, design.layers);
        for (const DesignLayer& layer : design.layers) {
            if (layer.segments > 0) facts.layers.push_back({layer.name, drawing_rgb(layer.colour)});
        }
    }
    return facts;
}

PictureOptions picture_options(const Arguments& args)
{
    PictureOptions options;
    // Since value() gives the last occurrence, "--size 100x100 --size 200x200" draws 200x200 and
    // the first size is not even parsed.
    if (args.has("--size")) options.size = parse_size(*args.value("--size"));
    if (std::optional<std::string> name = args.value("--view")) {
        bool known = false;
        for (std::string_view candidate : view_names) known = known || candidate == *name;
        if (!known) {
            throw UsageError("--view: unknown view '" + *name +
                             "' (front, back, left, right, top, bottom, iso0 ... iso5)");
        }
        options.view_name = *name;
    }
    // Faces and edges are on unless switched off; the box, axes and rapids are off unless asked
    // for.
    options.faces = !args.has("--no-faces");
    options.edges = !args.has("--no-edges");
    options.box = args.has("--box");
    options.axes = args.has("--axes");
    options.rapids = args.has("--rapids");
    if (std::optional<std::string> by = args.value("--colour-by")) {
        const std::optional<PathColouring> named = colouring_named(*by);
        if (!named) {
            throw UsageError("--colour-by: unknown colouring '" + *by +
                             "' (feed, tool, z, motion, layer or one)");
        }
        options.colouring = *named;
    }
    return options;
}

QByteArray draw_picture(const PictureOptions& options, const RenderColours& colours,
                        const std::function<void(EZ_OpenGL_Frame&)>& fill)
{
    // Declared before the application and the view so that it is destroyed after them: locals go
    // in reverse order, and both still use the display while they shut down.
    HeadlessDisplay display;
    if (HeadlessDisplay::needed()) {
        // The message is for a DISPLAY that is set but cannot be used. With none set, the private
        // server starts silently.
        if (const char* named = std::getenv("DISPLAY"); named != nullptr && named[0] != '\0') {
            report_error(std::string("cannot open display ") + named +
                         "; rendering on a private Xvfb display");
        }
        display.start();
    }

    set_default_gl_format();
    // QApplication keeps a reference to the count and the pointers to the words, so these locals
    // must outlive it. Only a program name is passed, which keeps Qt from interpreting the
    // command's own options.
    int qt_argc = 1;
    char program_name[] = "tessik";
    char* qt_argv[] = {program_name, nullptr};
    QApplication application(qt_argc, qt_argv);

    EZ_OpenGL_Frame view(nullptr, options.size[0], options.size[1], 0);
    // No window to keep answering, so no stand-in: the whole picture, drawn in slices.
    view.stand_ins = false;
    // Has to be set before show(), or the widget would be mapped on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // First frame: the context and the view's own defaults, on the empty scene.
    view.grabFramebuffer();
    if (!view.initialized || view.shader == 0) {
        throw RunError("OpenGL drawing is not available (no usable OpenGL 2 context)");
    }
    // Set only after the first frame, because that frame puts the view's own defaults in place and
    // would replace values given earlier.
    view.set_tri_col(colours.model);
    view.set_edge_col(colours.edge);
    view.set_back_color(colours.back);
    view.draw_faces = options.faces;
    view.draw_edges = options.edges;
    view.draw_paths = view.draw_edges;
    view.draw_box = options.box;
    view.draw_axes = options.axes;
    view.draw_rapids = options.rapids;
    // The background colour takes effect from the frame after the one that sets it: draw the
    // empty scene once more before the real one.
    view.grabFramebuffer();

    // The scene goes in before the view is chosen, so that the camera is set for the bounds of
    // what is drawn and not for the empty scene.
    fill(view);
    view.set_view(options.view_name);
    view.set_path_colouring(options.colouring);
    QByteArray png = frame_png(view);
    if (png.isEmpty()) throw RunError("OpenGL drawing failed");
    return png;
}

namespace {

int run_render(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    const std::string output = args.required("--output");
    // The options are read and the output path is checked before the file is loaded, so a mistake
    // on the command line is reported without waiting for a large design.
    const PictureOptions picture = picture_options(args);
    const LoadOptions options = load_options(args);
    refuse_output_over_input(file, output, "--output");

    LoadedDesign design = load_file(file, options);
    report_messages(design);
    // Nothing is drawn from a file that could not be read whole.
    if (design.failure || design.changed_while_read) return load_status(file, design);
    const RenderColours colours = settings_colours();
    const bool program = design.kind == DesignKind::gcode;
    const bool drawing = design.kind == DesignKind::dxf;
    const PathColouring colouring = picture.colouring;
    // One colour and Z height suit every kind of file, layer only a drawing, and the rest only a
    // G-code program. For example, "--colour-by feed" on a DXF makes this false: a message is
    // printed, but the picture is still drawn and the exit status stays 0.
    const bool applies = colouring == PathColouring::one || colouring == PathColouring::z ||
                         (colouring == PathColouring::layer ? drawing : program);
    if (!applies) {
        report_error("--colour-by " + std::string(colouring_name(colouring)) + ": " +
                     (program   ? "a G-code program has no layer colours"
                      : drawing ? "a drawing has no feed rates, tools or moves"
                                : "a mesh has no paths") +
                     "; drawn in one colour");
    }
    // The callback moves the mesh or the path rows out of the design, so it can run only once and
    // the design must not be drawn from again afterwards.
    const QByteArray png = draw_picture(picture, colours, [&design](EZ_OpenGL_Frame& view) {
        if (design.kind == DesignKind::stl) {
            view.STLmesh = std::move(design.mesh);
        } else {
            view.ecoords = std::move(design.ecoords);
            view.set_rapids(std::move(design.rapids));
        }
        // Comes after the scene data is assigned, since it works from what the view holds at that
        // moment.
        view.update_VBO();
        view.set_path_facts(path_facts_of(design), std::string(short_unit(design.unit)));
    });
    // Nothing is written until the PNG is complete, so a failure while loading or drawing leaves
    // an existing output as it was. The size is passed explicitly because PNG data contains zero
    // bytes.
    write_file_atomically(output,
                          std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                          write_protected_rule(args));
    return exit_ok;
}

}  // namespace

// The entry tessik-render runs. tessik itself uses the entry of the same name in render_exec.cpp,
// whose function only throws, so a program links one or the other, not both.
const Command render_command{"render", render_summary, render_help, render_options, run_render};

}  // namespace tessik::cli
