// tessik probe (not written yet).

#include "cli/commands.h"

namespace tessik::cli {

int run_unavailable(const Arguments&);

const Command probe_command{"probe", "(not available yet)", "not available yet\n", {}, run_unavailable};

}  // namespace tessik::cli
