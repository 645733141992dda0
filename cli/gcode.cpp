// tessik gcode (not written yet).

#include "cli/commands.h"

namespace tessik::cli {

int run_unavailable(const Arguments&);

const Command gcode_command{"gcode", "(not available yet)", "not available yet\n", {}, run_unavailable};

}  // namespace tessik::cli
