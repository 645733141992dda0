#pragma once
// The text of a height-corrected program: a probing pass over the grid points that the cutting
// moves use, then the moves of G_Code_Reader::probe_code's result with every cutting height
// corrected by the probed surface.
//
// It is written for RS-274/NGC controllers of the common kind (LinuxCNC and its relatives):
// G38.2 probes toward the stock and stops on contact, leaving the contact height in parameter
// #5063; numbered parameters #500 and up keep the probed heights; expressions in brackets, named
// parameters #<name> and G90.1 absolute arc centres are used.

#include <string>

#include "gcode/g_code_reader.h"

namespace tessik {

// How the probe program is written (lengths in the reader's units).
struct ProbeProgramOptions {
    long nx = 0;  // grid points in X and Y, named in a comment
    long ny = 0;
    double z_safe = 0.5;       // height of the moves between probe points
    double depth = -0.5;       // lowest height a probe goes to
    double feed = 5.0;         // probing feed
    int places_l = 4;          // decimals of lengths
    int places_f = 1;          // decimals of feeds
    bool no_comments = false;  // leave the program's comments out
    std::string preamble;      // lines after the set-up block, '|' between lines
    std::string postamble;     // lines at the program end, '|' between lines
};

// The probe program (lines ending in a line feed) for the result of reader.probe_code: a set-up
// block, a probe of each used grid point into its parameter, then the program's records with
// each linear and arc move's Z word raised by the bilinear interpolation of the probed heights
// of its cell's four corners (arcs at their end points); rapid moves keep their heights. The
// program's M2 or an added one ends it, after a retract to the safe height and the postamble.
// Throws GCodeError for a cutting move without a known height, one outside the grid, and an arc
// without a known centre.
std::string probe_program(const G_Code_Reader& reader, const ProbeProgramOptions& options);

}  // namespace tessik
