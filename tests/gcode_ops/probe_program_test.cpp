/*
 * Checks the G-code text that probe_program writes from what probe_code has stored in a
 * G_Code_Reader: the probing of the grid points first, then the moves, with a height formula in
 * place of a plain Z. probe_code must run before it, as it finds the grid cell of each move's
 * ends; probed_text does both steps on one reader. The last test fills probe_gcode by hand
 * instead, to reach the errors.
 */
#include "gcode/probe_program.h"

#include <gtest/gtest.h>

#include <string>

namespace tessik {
namespace {

GPoint pt(double x, double y, double z)
{
    return GPoint::of(x, y, z);
}

// A 2 x 2 grid of spacing 1 from (0, 0): one cell, each move one piece.
std::string probed_text(const GCodeRecordList& records, const ProbeProgramOptions& options)
{
    G_Code_Reader reader;
    reader.probe_code(records, 2, 2, 1.0, 0.0, 0.0, 1.0, 1.0);
    return probe_program(reader, options);
}

TEST(ProbeProgram, WholeTextOfASmallProgram)
{
    ProbeProgramOptions options;
    options.nx = 2;
    options.ny = 2;
    options.places_l = 3;
    // The bar separates lines, so this preamble comes out as the two lines M3 S1000 and G4 P1.
    options.preamble = "M3 S1000|G4 P1";
    options.postamble = "M5";
    const GCodeRecordList records{
        CommentRecord{"(pocket)"},
        RapidMove{pt(0, 0, 1), pt(0.25, 0.5, 1)},
        LinearMove{pt(0.25, 0.5, 1), pt(0.25, 0.5, -0.1), 10.0, 0.0},
        ArcMove{3, pt(0.25, 0.5, -0.1), pt(0.75, 0.5, -0.1), pt(0.5, 0.5, -0.1), false, 12.0},
        ProgramEndRecord{},
        PassThroughRecord{"M2 "},
    };
    // Each corrected Z adds the four probed heights, weighted by the place in the cell. At (0.25,
    // 0.5) the weights are 0.75 * 0.5 = 0.375 for #500 and #502 on the left and 0.25 * 0.5 = 0.125
    // for #501 and #503 on the right; the arc's end at X 0.75 swaps them. The rapid keeps its
    // plain Z.
    EXPECT_EQ(probed_text(records, options),
              "(Height-corrected program for uneven stock, written by tessik probe)\n"
              "(Dialect: RS-274/NGC; G38.2 probing; probed Z in #5063; heights in #500 up)\n"
              "G90   (set absolute distance mode)\n"
              "G90.1 (set absolute distance mode for arc centers)\n"
              "G17   (set active plane to XY)\n"
              "G20   (set units to inches)\n"
              "#<z_safe> = 0.500\n"
              "#<probe_depth> = -0.500\n"
              "#<probe_feed> = 5.0\n"
              "M3 S1000\n"
              "G4 P1\n"
              "(Probe 4 of 2 x 2 grid points)\n"
              "G0 Z#<z_safe>\n"
              "G0 X0.000 Y0.000\nG38.2 Z#<probe_depth> F#<probe_feed>\n#500 = #5063\n"
              "G0 Z#<z_safe>\n"
              "G0 X1.000 Y0.000\nG38.2 Z#<probe_depth> F#<probe_feed>\n#501 = #5063\n"
              "G0 Z#<z_safe>\n"
              "G0 X0.000 Y1.000\nG38.2 Z#<probe_depth> F#<probe_feed>\n#502 = #5063\n"
              "G0 Z#<z_safe>\n"
              "G0 X1.000 Y1.000\nG38.2 Z#<probe_depth> F#<probe_feed>\n#503 = #5063\n"
              "G0 Z#<z_safe>\n"
              "(Corrected moves)\n"
              "(pocket)\n"
              "G0 X0.250 Y0.500 Z1.000\n"
              "G1 X0.250 Y0.500 Z[-0.100 + 0.375000*#500 + 0.375000*#502 + 0.125000*#501 + "
              "0.125000*#503] F10.0\n"
              "G3 X0.750 Y0.500 Z[-0.100 + 0.125000*#500 + 0.125000*#502 + 0.375000*#501 + "
              "0.375000*#503] I0.500 J0.500 F12.0\n"
              "G0 Z#<z_safe>\n"
              "M5\n"
              "M2 \n");
}

TEST(ProbeProgram, WithoutCommentsAndWithoutAnEnd)
{
    ProbeProgramOptions options;
    options.no_comments = true;
    const std::string text = probed_text(
        {CommentRecord{"(pocket)"}, LinearMove{pt(0, 0, 0), pt(1, 1, -0.1), 10.0, 0.0}}, options);
    EXPECT_EQ(text.find("(pocket)"), std::string::npos);
    // A program without M2 gets one, after a retract.
    EXPECT_TRUE(text.ends_with("F10.0\nG0 Z#<z_safe>\nM2\n")) << text;
}

TEST(ProbeProgram, MovesItCannotCorrect)
{
    GPoint no_z = pt(0.5, 0.5, 0);
    no_z.z = GCoord::unset();
    ArcMove no_centre{2, pt(0, 0, 0), pt(1, 0, 0), pt(0.5, 0, 0)};
    no_centre.centre_error = true;
    // The corners are listed as lower left, upper left, lower right, upper right, the order in
    // which probe_code fills a, b, c and d.
    const ProbeCellRef cell{500, 502, 501, 503, 0.5, 0.5};
    const struct {
        const char* name;
        ProbeRecord entry;
        const char* message;
    } rows[] = {
        {"no height", {LinearMove{pt(0, 0, 0), no_z}, cell, cell}, "no known height"},
        {"no cell",
         {LinearMove{pt(0, 0, 0), pt(1, 0, 0)}, cell, std::nullopt},
         "outside the probe grid"},
        {"arc without centre", {no_centre, cell, cell}, "no known centre"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        // A point outside the grid gets the nearest cell from probe_code, so the row without a
        // cell has to be made by hand.
        reader.probe_gcode = {row.entry};
        try {
            probe_program(reader, ProbeProgramOptions{});
            ADD_FAILURE() << "no error";
        } catch (const GCodeError& error) {
            // The message is compared as well, because all three rows throw the same type and a
            // wrong reason would otherwise pass.
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace tessik
