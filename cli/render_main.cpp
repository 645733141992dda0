// tessik-render: the drawing half of `tessik render`, a program of its own so that tessik itself
// loads no window-system or OpenGL library. tessik runs it with the words after "render"; it can
// also be run directly with the same arguments. For the picture of `tessik simulate` tessik runs
// it with the word "simulate" first (a design file of that name is given as ./simulate).

#include <string_view>

#include <span>

#include "cli/commands.h"
#include "view/core/process_memory.h"

int main(int argc, char** argv)
{
    using namespace tessik::cli;
    // Rendering a big mesh fills several hundred megabytes in our arrays and the driver's.
    tessik::restart_with_huge_page_malloc(argv);
    tessik::keep_freed_memory();
    if (argc > 1 && std::string_view(argv[1]) == "simulate") {
        return run_command(simulate_picture_command,
                           std::span<const char* const>(argv + 2, argv + argc));
    }
    return run_command(render_command, std::span<const char* const>(argv + 1, argv + argc));
}
