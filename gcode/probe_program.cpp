/*
 * Builds the program as text only: the heights are not known here, so every corrected Z is an
 * expression that the controller works out while it runs. The head writes a probing pass that
 * stores each contact height in a numbered parameter, and the record text then names those
 * parameters, so the head has to come first in the output. The `ended` flag passes from record to
 * record and on to the tail, which keeps the closing retract, postamble and M2 from being written
 * twice.
 */
#include "gcode/probe_program.h"

#include "gcode/number_text.h"

#include <array>
#include <utility>

namespace tessik {

namespace {

// `pieces` as lines: each '|' ends one.
void append_lines(std::string& text, const std::string& pieces)
{
    // The loop ends its last piece with a line feed too, so an empty string would otherwise add a
    // blank line. "A|B" gives two lines, and "A|" gives "A" and a blank one.
    if (pieces.empty()) return;
    std::size_t from = 0;
    while (true) {
        const std::size_t bar = pieces.find('|', from);
        text.append(pieces, from, bar == std::string::npos ? std::string::npos : bar - from);
        text += '\n';
        if (bar == std::string::npos) return;
        from = bar + 1;
    }
}

// " X1.0000 Y2.0000" for the set coordinates of a point (X and Y only).
std::string xy_words(const GPoint& point, int places)
{
    std::string words;
    // An unset coordinate writes no word at all, so the controller keeps its present position on
    // that axis.
    if (point.x.is_set()) words += " X" + format_fixed(point.x.number(), places);
    if (point.y.is_set()) words += " Y" + format_fixed(point.y.number(), places);
    return words;
}

// The corrected Z word: the move's own height plus the bilinear interpolation of the four
// probed corner heights with the point's fractions inside its cell.
std::string corrected_z(const GPoint& point, const ProbeCellRef& cell, int places)
{
    if (!point.z.is_set()) {
        throw GCodeError("a cutting move has no known height (no Z word before it)");
    }
    const double fx = cell.x_fraction;
    const double fy = cell.y_fraction;
    // The four weights add up to 1, so a flat surface shifts the move by exactly its height. With
    // fx = 0.25 and fy = 0.5 they are 0.375, 0.375, 0.125 and 0.125. The pairing matters: b is the
    // corner reached at fy = 1, c the one at fx = 1, and d the one where both are 1.
    const std::array<std::pair<double, long>, 4> terms{{
        {(1.0 - fx) * (1.0 - fy), cell.a},
        {(1.0 - fx) * fy, cell.b},
        {fx * (1.0 - fy), cell.c},
        {fx * fy, cell.d},
    }};
    std::string word = " Z[" + format_fixed(point.z.number(), places);
    // Weights are ratios, not lengths, so they get six decimals whatever `places` says. The word
    // grows to the form Z[height + 0.375000*#a + ...], with the cell's parameter numbers after
    // each '#'.
    for (const auto& [weight, variable] : terms) {
        word += " + " + format_fixed(weight, 6) + "*#" + std::to_string(variable);
    }
    word += "]";
    return word;
}

}  // namespace

std::string probe_program_head(const G_Code_Reader& reader, const ProbeProgramOptions& s,
                               const std::vector<ProbeCoord>& coords)
{
    const int pl = s.places_l;
    std::string text;
    text += "(Height-corrected program for uneven stock, written by tessik probe)\n";
    text += "(Dialect: RS-274/NGC; G38.2 probing; probed Z in #5063; heights in #500 up)\n";
    text += "G90   (set absolute distance mode)\n";
    text += "G90.1 (set absolute distance mode for arc centers)\n";
    text += "G17   (set active plane to XY)\n";
    text += reader.units == "in" ? "G20   (set units to inches)\n" : "G21   (set units to mm)\n";
    // These names are defined ahead of the preamble and of every move. The retracts written by
    // probe_record_text and probe_program_tail use #<z_safe> as well.
    text += "#<z_safe> = " + format_fixed(s.z_safe, pl) + "\n";
    text += "#<probe_depth> = " + format_fixed(s.depth, pl) + "\n";
    text += "#<probe_feed> = " + format_fixed(s.feed, s.places_f) + "\n";
    append_lines(text, s.preamble);
    // The count stands in a comment ahead of the probes, so it takes a pass of its own over the
    // points.
    std::size_t probed = 0;
    for (const ProbeCoord& point : coords) probed += point.used ? 1 : 0;
    text += "(Probe " + std::to_string(probed) + " of " + std::to_string(s.nx) + " x " +
            std::to_string(s.ny) + " grid points)\n";
    // Lifts the tool before the first sideways move; each probe below ends with the same retract,
    // so travel between points stays at the safe height.
    text += "G0 Z#<z_safe>\n";
    for (const ProbeCoord& point : coords) {
        if (!point.used) continue;
        text += "G0 X" + format_fixed(point.x, pl) + " Y" + format_fixed(point.y, pl) + "\n";
        text += "G38.2 Z#<probe_depth> F#<probe_feed>\n";
        // Appended piece by piece: "#" + std::to_string(...) makes GCC 12 at -O3 report an
        // overlapping copy inside the string's insert, which cannot happen (-Wrestrict false
        // positive).
        text += '#';
        // The contact height must be saved before the next G38.2 overwrites #5063, and under the
        // number that the corrected Z words refer to.
        text += std::to_string(point.variable);
        text += " = #5063\n";
        text += "G0 Z#<z_safe>\n";
    }
    text += "(Corrected moves)\n";
    return text;
}

// Returns an empty string for a record that writes nothing. `ended` is only ever set here, never
// cleared, so the caller starts it as false and hands the same variable to each call.
std::string probe_record_text(const ProbeRecord& entry, const ProbeProgramOptions& s, bool& ended)
{
    const int pl = s.places_l;
    std::string text;
    const GCodeRecord& record = entry.record;
    if (const auto* comment = std::get_if<CommentRecord>(&record)) {
        if (!s.no_comments) text += comment->text + "\n";
    } else if (const auto* pass = std::get_if<PassThroughRecord>(&record)) {
        text += pass->text + "\n";
    } else if (std::holds_alternative<ProgramEndRecord>(record)) {
        // The program's own M2 follows as a passed-through line.
        text += "G0 Z#<z_safe>\n";
        append_lines(text, s.postamble);
        // Makes probe_program_tail return nothing, as the retract and the postamble are now
        // written.
        ended = true;
    } else if (const auto* rapid = std::get_if<RapidMove>(&record)) {
        std::string line = "G0" + xy_words(rapid->end, pl);
        if (rapid->end.z.is_set()) line += " Z" + format_fixed(rapid->end.z.number(), pl);
        // A rapid move with no set coordinate leaves just the two characters "G0", which would
        // move nothing, so it is dropped.
        if (line.size() > 2) text += line + "\n";
    } else if (const auto* linear = std::get_if<LinearMove>(&record)) {
        // This check has to precede corrected_z, which takes the cell by reference from the
        // optional value.
        if (!entry.end_ref) throw GCodeError("a cutting move lies outside the probe grid");
        text += "G1" + xy_words(linear->end, pl) + corrected_z(linear->end, *entry.end_ref, pl) +
                " F" + format_fixed(linear->feed, s.places_f) + "\n";
    } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
        if (!entry.end_ref) throw GCodeError("a cutting move lies outside the probe grid");
        // Both centre coordinates are read with number() below, so they must be set, and a centre
        // marked as wrong is refused too.
        if (arc->centre_error || !arc->centre.x.is_set() || !arc->centre.y.is_set()) {
            throw GCodeError("an arc move has no known centre");
        }
        text += "G" + std::to_string(arc->kind) + xy_words(arc->end, pl) +
                corrected_z(arc->end, *entry.end_ref, pl) + " I" +
                format_fixed(arc->centre.x.number(), pl) + " J" +
                format_fixed(arc->centre.y.number(), pl) + " F" +
                format_fixed(arc->feed, s.places_f) + "\n";
    }
    return text;
}

std::string probe_program_tail(const ProbeProgramOptions& s, bool ended)
{
    std::string text;
    if (!ended) {
        text += "G0 Z#<z_safe>\n";
        append_lines(text, s.postamble);
        text += "M2\n";
    }
    return text;
}

std::string probe_program(const G_Code_Reader& reader, const ProbeProgramOptions& s)
{
    std::string text = probe_program_head(reader, s, reader.probe_coords);
    bool ended = false;
    for (const ProbeRecord& entry : reader.probe_gcode) text += probe_record_text(entry, s, ended);
    text += probe_program_tail(s, ended);
    return text;
}

}  // namespace tessik
