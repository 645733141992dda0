#pragma once
// How the subcommands that show or describe a design file load it: the options they share and
// where the reader's messages go.

#include <string>

#include "cli/options.h"
#include "model/load_design.h"

namespace tessik::cli {

// The value of --default-units, "in" or "mm" ("in" when it is not given): the units of a G-code
// program that sets neither G20 nor G21. Throws UsageError for another value.
std::string default_units_option(const Arguments& args);

// Reads the options --dxf-units, --arc-angle and --default-units where a subcommand has them.
LoadOptions load_options(const Arguments& args);

// load_design, with the readers' console lines (the radius warnings of G-code arcs) sent to
// standard error beside their other messages: standard output is the subcommand's own.
LoadedDesign load_file(const std::string& path, const LoadOptions& options);

// Writes the messages of a load to standard error, one per line.
void report_messages(const LoadedDesign& design);

// The exit status a load gives: exit_failure, after writing its failure against `file` to
// standard error, when the file could not be read whole or changed while it was read; else
// exit_ok.
int load_status(const std::string& file, const LoadedDesign& design);

}  // namespace tessik::cli
