// The G-code subcommands, when this build has no G-code library: they report so and fail.

#include "cli/commands.h"

namespace tessik::cli {

namespace {

int run_unavailable(const Arguments&)
{
    throw RunError("not available: this build has no G-code library");
}

}  // namespace

const Command gcode_command{
    "gcode", "(not available: no G-code library)", "not available\n", {}, run_unavailable};
const Command split_command{
    "split", "(not available: no G-code library)", "not available\n", {}, run_unavailable};
const Command probe_command{
    "probe", "(not available: no G-code library)", "not available\n", {}, run_unavailable};

}  // namespace tessik::cli
