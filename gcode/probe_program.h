#pragma once
// The text of a height-corrected program: a probing pass over the grid points that the cutting
// moves use, then the moves of G_Code_Reader::probe_code's result with every cutting height
// corrected by the probed surface.
//
// It is written for RS-274/NGC controllers of the common kind (LinuxCNC and its relatives):
// G38.2 probes toward the stock and stops on contact, leaving the contact height in parameter
// #5063; numbered parameters #500 and up keep the probed heights; expressions in brackets, named
// parameters #<name> and G90.1 absolute arc centres are used.

#include <functional>
#include <string>
#include <vector>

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

// The same in three parts, for a program written while it is read: the set-up and the probing
// pass over `coords` (to "(Corrected moves)"), the text of one record (`ended` is set once the
// program's end is written), and what follows the last record.
std::string probe_program_head(const G_Code_Reader& reader, const ProbeProgramOptions& options,
                               const std::vector<ProbeCoord>& coords);
std::string probe_record_text(const ProbeRecord& entry, const ProbeProgramOptions& options,
                              bool& ended);
std::string probe_program_tail(const ProbeProgramOptions& options, bool ended);

// The probe grid of G_Code_Reader::probe_code, record by record: long linear moves cut, every
// cutting move's ends given their cells, and the grid points the moves use marked.
class ProbeGrid {
  public:
    // Throws GCodeError for a grid probe_code refuses.
    ProbeGrid(const G_Code_Reader& reader, long nX, long nY, double probe_istep, double minx,
              double miny, double xPartitionLength, double yPartitionLength);
    // Hands `out` the records `record` becomes. Throws GCodeError as probe_code does.
    void cut(const GCodeRecord& record, const std::function<void(ProbeRecord&&)>& out);
    // Every grid point, row by row, marked where a move used it.
    std::vector<ProbeCoord> coords() const;

  private:
    ProbeCellRef cell_of(const GPoint& point);

    const G_Code_Reader& m_reader;
    long m_nx;
    long m_ny;
    double m_minx;
    double m_miny;
    double m_dx;
    double m_dy;
    double m_longest = 1.0;
    long m_pieces_left = 4'000'000;
    std::vector<bool> m_used;
};

}  // namespace tessik
