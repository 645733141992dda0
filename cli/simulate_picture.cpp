// The picture of `tessik simulate FILE -o OUT.png`, in tessik-render: the program carved as
// tessik carves it, its stock drawn as the window's View > Show Stock draws it (the faces
// coloured by depth or by the move that cut them last, the path over it), headless.

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/render_picture.h"
#include "cli/simulate_setup.h"
#include "model/atomic_file.h"
#include "model/load_design.h"
#include "view/core/stock_picture.h"
#include "view/ez_opengl_frame.h"

namespace tessik::cli {

namespace {

// --stock-colour-by, else the settings file's STOCK_COLOUR_BY, else by depth.
FaceRamp ramp_option(const Arguments& args, const std::optional<SettingsValues>& settings)
{
    if (const std::optional<std::string> text = args.value("--stock-colour-by")) {
        if (*text == "depth") return FaceRamp::depth;
        if (*text == "move") return FaceRamp::value;
        throw UsageError("--stock-colour-by: expected depth or move");
    }
    if (settings && settings->STOCK_COLOUR_BY && *settings->STOCK_COLOUR_BY == "move")
        return FaceRamp::value;
    return FaceRamp::depth;
}

// A mesh of one flat triangle across the stock's box: the scene's bounds then hold the stock
// as well as the path, so the camera frames both.
WeldedMesh box_span(const sim::StockBox& box)
{
    WeldedMesh span;
    span.positions = {float(box.min[0]), float(box.min[1]), float(box.min[2]),
                      float(box.max[0]), float(box.max[1]), float(box.max[2]),
                      float(box.min[0]), float(box.min[1]), float(box.max[2])};
    span.indices = {0, 1, 2};
    return span;
}

// Scales path rows read in inches to the simulation's millimetres: their places and their feed
// rates (inches a minute).
void to_millimetres(PathPointList& rows)
{
    for (PathPoint& row : rows) {
        row.x *= 25.4;
        row.y *= 25.4;
        row.z *= 25.4;
        row.feed *= 25.4;
    }
}

int run_simulate_picture(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    const std::string output = args.required("--output");
    const PictureOptions picture = picture_options(args);
    const std::optional<SettingsValues> settings = startup_settings_values();
    const FaceRamp ramp = ramp_option(args, settings);
    const SimulateSetup setup = simulate_setup(args);
    refuse_output_over_input(file, output, "--output");

    const std::unique_ptr<sim::Simulation> simulation = run_simulation(file, setup);
    // The path drawn over the stock: the rows the viewer draws, read again (its messages were
    // said by the simulation's reading).
    LoadOptions load = load_options(args);
    load.gcode.message_sink = [](std::string_view) {};
    LoadedDesign design = load_design(DesignKind::gcode, file, load);
    if (picture.colouring == PathColouring::layer) {
        report_error(
            "--colour-by layer: a G-code program has no layer colours; drawn in one colour");
    }
    if (const std::optional<std::string> failure = design.failure) {
        throw RunError(file + ": " + *failure + "; no output written");
    }
    if (setup.units == "mm") {
        to_millimetres(design.ecoords);
        to_millimetres(design.rapids);
    }
    RampedMesh stock;
    try {
        stock = stock_picture(simulation->field(), simulation->program().moves.size());
    } catch (const std::bad_alloc&) {
        throw RunError(file + ": out of memory; no output written");
    } catch (const std::length_error& error) {
        throw RunError(file + ": " + error.what() + "; no output written");
    }
    const std::size_t triangles = stock.mesh.triangle_count();
    // Drawn whole, without a window to keep answering: no stand-in.
    stock.stand_in = WeldedMesh{};
    stock.stand_in_values.clear();
    stock.stand_in_blocks.clear();

    const QByteArray png = draw_picture(picture, settings_colours(), [&](EZ_OpenGL_Frame& view) {
        view.ecoords = std::move(design.ecoords);
        view.set_rapids(std::move(design.rapids));
        view.STLmesh = box_span(simulation->stock());
        view.update_VBO();
        view.set_path_facts(path_facts_of(design), setup.units);
        view.set_face_ramp(ramp);
        view.show_ramped_mesh(std::move(stock));
    });
    write_file_atomically(output,
                          std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                          write_protected_rule(args));
    const bool on_stdout = output == "-" || same_file(output, "/dev/stdout");
    write_simulate_summary(on_stdout ? stderr : stdout, *simulation, setup, triangles);
    return exit_ok;
}

}  // namespace

const Command simulate_picture_command{"simulate", simulate_summary, simulate_help,
                                       simulate_options, run_simulate_picture};

}  // namespace tessik::cli
