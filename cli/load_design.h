#pragma once
// Loading a design file the way the viewer does, for the subcommands that show or describe it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/design_import.h"
#include "cli/options.h"
#include "gcode/path_point.h"
#include "stl/stl_reader.h"

namespace tessik::cli {

struct LoadOptions {
    std::string dxf_units{dxf_default_unit};  // the unit of a drawing that names none
    double arc_angle = 2.0;                   // degrees per line piece of a G-code arc
};

struct LoadedDesign {
    DesignKind kind = DesignKind::gcode;
    TriangleMesh mesh;         // STL only
    PathPointList ecoords;     // DXF and G-code
    std::string unit;          // "" for STL; the DXF drawing unit used; "in" for G-code
    std::string file_unit;     // the unit the DXF file names ("Unitless" when none)
    std::size_t segments = 0;  // DXF: segments of the reader; G-code: drawn path segments
    std::size_t moves = 0;     // G-code move records
    // Reader messages, one per line: G-code warnings, or the DXF summary lines.
    std::vector<std::string> messages;
    std::size_t message_count = 0;  // all messages, repeats included
    // Set when the reader stopped part-way or could not read the file at all; what was read
    // before stays in mesh or ecoords.
    std::optional<std::string> failure;
};

// Reads an STL, DXF or G-code file chosen by its extension. Throws UsageError for a bad option
// value and RunError when the needed reader is not part of this build; every problem of the file
// itself ends up in `failure`.
LoadedDesign load_design(const std::string& path, const LoadOptions& options);

// Reads the options --dxf-units and --arc-angle where a subcommand has them.
LoadOptions load_options(const Arguments& args);

// Writes the messages of a load to standard error, one per line.
void report_messages(const LoadedDesign& design);

// Number of drawn segments of a path point list: consecutive rows of the same loop.
std::size_t path_segment_count(const PathPointList& ecoords);

}  // namespace tessik::cli
