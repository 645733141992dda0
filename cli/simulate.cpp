// tessik simulate: the stock a 3-axis milling program leaves, carved on a height field and
// written as a closed binary STL; a PNG picture of it is drawn by tessik-render, which tessik
// runs for an output ending in .png (cli/simulate_picture.cpp).

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/printable.h"
#include "cli/commands.h"
#include "cli/render_exec.h"
#include "cli/simulate_setup.h"
#include "model/atomic_file.h"
#include "stl/stl_writer.h"

namespace tessik::cli {

namespace {

// The words of `args` as tessik-render reads them again: every option in its long form with its
// value after "=", then "--" and the operands.
std::vector<std::string> renderer_words(const Arguments& args)
{
    std::vector<std::string> words{"simulate"};
    for (const auto& [name, value] : args.options) {
        const bool takes_value =
            std::find_if(simulate_options.begin(), simulate_options.end(),
                         [&name](const OptionInfo& info) { return info.name == name; })
                ->takes_value;
        words.push_back(takes_value ? name + "=" + value : name);
    }
    words.emplace_back("--");
    for (const std::string& operand : args.operands) words.push_back(operand);
    return words;
}

int run_simulate(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    const std::string output = args.required("--output");
    if (is_png_output(output)) {
        // Drawing needs the window system and OpenGL: tessik-render reads the options again,
        // carves and draws.
        return exec_renderer(renderer_words(args));
    }
    const SimulateSetup setup = simulate_setup(args);
    for (const std::string_view option : simulate_picture_options) {
        if (args.has(option)) {
            throw UsageError(std::string(option) + ": only for a picture (-o OUT.png)");
        }
    }
    refuse_output_over_input(file, output, "--output");

    const std::unique_ptr<sim::Simulation> simulation = run_simulation(file, setup);
    sim::StockMesh mesh;
    try {
        mesh = simulation->mesh({false});
    } catch (const std::bad_alloc&) {
        throw RunError(file + ": out of memory; no output written");
    } catch (const std::length_error& error) {
        throw RunError(file + ": " + error.what() + "; no output written");
    }

    AtomicFile stl(output, write_protected_rule(args));
    write_binary_stl(mesh.mesh, "binary STL: stock carved by " + printable_ascii(file, 60),
                     [&stl](std::string_view bytes) { stl.write(bytes); });
    stl.commit();

    const bool stl_on_stdout = output == "-" || same_file(output, "/dev/stdout");
    write_simulate_summary(stl_on_stdout ? stderr : stdout, *simulation, setup,
                           mesh.mesh.triangle_count());
    return exit_ok;
}

}  // namespace

const Command simulate_command{"simulate", simulate_summary, simulate_help, simulate_options,
                               run_simulate};

}  // namespace tessik::cli
