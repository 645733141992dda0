// The rules the window and tessik share: the join rule, the message summary, the unit table and
// the extension dispatch.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/design_import.h"

namespace tessik {
namespace {

struct JoinCase {
    const char* name;
    std::vector<std::array<double, 4>> segments;
    double scale;
    std::vector<long> loops;
    std::vector<double> xs;
};

TEST(MakeEcoords, JoinsSegmentsWithinTheTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<JoinCase> cases = {
        {"0.0005 apart joins", {{0, 0, 1, 0}, {1.0005, 0, 2, 0}}, 1.0, {1, 1, 1}, {0, 1, 2}},
        {"0.001 apart joins (inclusive)",
         {{0, 0, 1, 0}, {1.001, 0, 2, 0}},
         1.0,
         {1, 1, 1},
         {0, 1, 2}},
        {"0.002 apart starts loop 2",
         {{0, 0, 1, 0}, {1.002, 0, 2, 0}},
         1.0,
         {1, 1, 2, 2},
         {0, 1, 1.002, 2}},
        {"the gap is measured after scaling",
         {{0, 0, 1, 0}, {1.0008, 0, 2, 0}},
         2.0,
         {1, 1, 2, 2},
         {0, 2, 2.0016, 4}},
        {"a NaN start never joins", {{0, 0, 1, 0}, {nan, 0, 2, 0}}, 1.0, {1, 1, 2, 2}, {}},
        {"first segment at the sentinel still starts loop 1",
         {{-99990.0, -99990.0, 1, 1}},
         1.0,
         {1, 1},
         {-99990.0, 1}},
        {"empty list", {}, 1.0, {}, {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PathPointList rows = make_ecoords(c.segments, c.scale);
        std::vector<long> loops;
        for (const PathPoint& row : rows) {
            loops.push_back(static_cast<long>(row.loop));
            EXPECT_EQ(row.z, 0.0);
        }
        EXPECT_EQ(loops, c.loops);
        if (!c.xs.empty()) {
            ASSERT_EQ(rows.size(), c.xs.size());
            for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_DOUBLE_EQ(rows[i].x, c.xs[i]);
        }
    }
}

TEST(MessageSummary, OneSortedLinePerDistinctMessage)
{
    struct Case {
        const char* name;
        std::string messages;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"two of one text, one of another", "\nb ignored\na ignored\nb ignored",
         "a ignored (1 places)\nb ignored (2 places)\n"},
        {"sorted by character code, upper case first", "\nlower\nUpper",
         "Upper (1 places)\nlower (1 places)\n"},
        {"only line feeds", "\n\n\n", ""},
        {"nothing", "", ""},
        {"no leading line feed", "alone", "alone (1 places)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dxf_message_summary(c.messages), c.summary);
    }
}

TEST(DxfUnits, ToleranceIsHalfAThousandthInchInTheDrawingUnit)
{
    struct Case {
        const char* unit;
        double tolerance;
    };
    const Case cases[] = {
        {"Inches", 0.0005},       {"Feet", 0.0005 / 12},    {"Miles", 0.0005 / 63360},
        {"Millimeters", 0.0127},  {"Centimeters", 0.00127}, {"Meters", 1.27e-05},
        {"Kilometers", 1.27e-08}, {"Microinches", 500.0},   {"Mils", 0.5},
    };
    ASSERT_EQ(std::size(cases), dxf_units.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::optional<double> tolerance = dxf_tolerance(c.unit);
        ASSERT_TRUE(tolerance);
        EXPECT_NEAR(*tolerance / c.tolerance, 1.0, 1e-12);
    }
    EXPECT_FALSE(dxf_tolerance("Unitless"));
    EXPECT_FALSE(dxf_tolerance("millimeters"));  // exact names only
    EXPECT_EQ(find_dxf_unit("millimeters"), std::optional<std::string_view>("Millimeters"));
    EXPECT_FALSE(find_dxf_unit("Millimeter"));
    EXPECT_EQ(dxf_unit_or_default("Unitless"), std::optional<std::string_view>(dxf_default_unit));
    EXPECT_EQ(dxf_unit_or_default("Feet"), std::optional<std::string_view>("Feet"));
    EXPECT_FALSE(dxf_unit_or_default(""));
}

TEST(DesignKind, ChosenByTheLastComponentsExtension)
{
    struct Case {
        const char* path;
        DesignKind kind;
    };
    const Case cases[] = {
        {"/a/PART.STL", DesignKind::stl},     {"part.Dxf", DesignKind::dxf},
        {"part.nc", DesignKind::gcode},       {"/a/part", DesignKind::gcode},
        {"/a/.stl", DesignKind::gcode},       {"..stl", DesignKind::gcode},
        {"/a/b.stl/part", DesignKind::gcode}, {"/a/.part.stl", DesignKind::stl},
        {"part.", DesignKind::gcode},         {"part.stl.nc", DesignKind::gcode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(design_kind(c.path), c.kind) << c.path;
    }
}

}  // namespace
}  // namespace tessik
