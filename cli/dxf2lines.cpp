// tessik dxf2lines (not written yet).

#include "cli/commands.h"

namespace tessik::cli {

int run_unavailable(const Arguments&);

const Command dxf2lines_command{"dxf2lines", "(not available yet)", "not available yet\n", {}, run_unavailable};

}  // namespace tessik::cli
