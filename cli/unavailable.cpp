// Subcommands whose library is not part of this build report so and fail.

#include "cli/commands.h"

namespace tessik::cli {

int run_unavailable(const Arguments&)
{
    throw RunError("not available: this build has no G-code/DXF library for this command");
}

}  // namespace tessik::cli
