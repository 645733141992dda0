// Real drawings: every file of the shared corpus reads with the two-pass import, and the
// flattened points lie on the true curves, computed here from the entities' own text.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "dxf/dxf_class.h"
#include "dxf/dxf_units.h"

namespace tessik {
namespace {

namespace fs = std::filesystem;

// Two independent readings of the same drawings are compared: the importer's segments, and raw
// code and value pairs picked out by raw_entities. The importer is called twice on one object,
// first with true to learn the units, then with false and a tolerance in those units to fill the
// segment lists. For the curve checks, RawEntity::text wraps one entity in a minimal drawing,
// flatten_alone imports it, and the segment ends are tested against geometry worked out from the
// raw values. A segment holds start x, start y, end x and end y, in that order.
const fs::path kDir = fs::path(TESSIK_CORPUS_DIR) / "dxf";

// Inches per drawing unit; a drawing without units is taken as millimetres (the import's
// preset answer).
double inches_per_unit(const std::string& units)
{
    const std::optional<std::string_view> unit = tessik::dxf_unit_or_default(units);
    // An unknown unit name stops the test here instead of giving a wrong tolerance.
    if (!unit) throw std::out_of_range("not a drawing unit: " + units);
    return *tessik::dxf_unit_inches(*unit);
}

std::string slurp(const fs::path& p)
{
    // Binary mode keeps line ends as they are; raw_entities strips the carriage returns. A file
    // that can't be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The raw (code, value) lines of each top-level entity, found by plain line scanning.
struct RawEntity {
    std::string type;
    std::vector<std::pair<int, std::string>> pairs;
    std::vector<double> all(int code) const
    {
        std::vector<double> out;
        for (const auto& [c, v] : pairs) {
            // Values keep their file order. One that can't be parsed becomes NAN, which fails any
            // EXPECT_NEAR instead of passing unnoticed.
            if (c == code) out.push_back(dxf::parse_real(v).value_or(NAN));
        }
        return out;
    }
    double one(int code, double fallback = NAN) const
    {
        const auto v = all(code);
        // The fallback stands in only for a code that is absent, not for a value that can't be
        // parsed.
        return v.empty() ? fallback : v.front();
    }
    std::string text() const
    {
        // There is no header, so the drawing has no units and the tolerance passed along with it
        // counts in the entity's own units.
        std::string s = "0\nSECTION\n2\nENTITIES\n0\n" + type + "\n";
        for (const auto& [c, v] : pairs) s += std::to_string(c) + "\n" + v + "\n";
        return s + "0\nENDSEC\n0\nEOF\n";
    }
    // Codes 210, 220 and 230 give the extrusion direction, by default (0, 0, 1). Any other tilt,
    // or a negative z, puts the coordinates in a plane of their own, where the plain formulas
    // below don't hold.
    bool extruded() const { return one(210, 0) != 0 || one(220, 0) != 0 || one(230, 1) < 0; }
};

std::vector<RawEntity> raw_entities(const std::string& file)
{
    std::vector<std::string> lines;
    std::string cur;
    for (const char c : file) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    std::vector<RawEntity> out;
    bool inside = false;
    // Codes and values alternate, so lines are taken in pairs, and an unpaired last line is left
    // out.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const int code = std::stoi(lines[i]);
        std::string value = lines[i + 1];
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        if (!inside) {
            // The pair that names the section only switches collecting on; entities start with the
            // next pair.
            inside = code == 2 && value == "ENTITIES";
            continue;
        }
        if (code == 0 && value == "ENDSEC") break;
        if (code == 0) {
            // Every code 0 opens a new entry, so the pairs after it belong to that entity until
            // the next code 0.
            out.push_back(RawEntity{value, {}});
        } else if (!out.empty()) {
            out.back().pairs.emplace_back(code, value);
        }
    }
    return out;
}

DxfSegmentList flatten_alone(const RawEntity& e, double tol)
{
    DXF_CLASS r;
    r.GET_DXF_DATA(DxfBytes{e.text()}, tol, false);
    return r.coords;
}

TEST(DxfCorpus, EveryFileReadsWithTwoPasses)
{
    ASSERT_TRUE(fs::is_directory(kDir)) << "sample folder missing: " << kDir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kDir)) {
        if (entry.path().extension() != ".dxf") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        DXF_CLASS r;
        const int result = r.GET_DXF_DATA(entry.path(), 0.0005, true);
        // The one file expected to be refused: the result is 1, a message is left and the units
        // stay empty.
        if (entry.path().filename() == "bin_dxf_r12.dxf") {
            EXPECT_EQ(result, 1);
            EXPECT_NE(r.dxf_messages.find("Unable to read input DXF data!"), std::string::npos);
            EXPECT_EQ(r.units, "");
            continue;
        }
        ASSERT_EQ(result, 0);
        // 0.0005 inch in drawing units: for millimetres, 0.0005 / (1 / 25.4) = 0.0127.
        const double tol = 0.0005 / inches_per_unit(r.units);
        ASSERT_NO_THROW(r.GET_DXF_DATA(entry.path(), tol, false));
        EXPECT_FALSE(r.coords.empty());
        // The cut and engrave lists must together account for the full count of segments.
        EXPECT_EQ(r.coords.size(), r.cut_coords.size() + r.eng_coords.size());
        for (const auto& s : r.coords) {
            for (const double v : s) ASSERT_TRUE(std::isfinite(v));
        }
    }
    // Keeps the test from passing on a folder that is empty or has lost files.
    EXPECT_GE(files, 9);
}

TEST(DxfCorpus, KnownFacts)
{
    ASSERT_TRUE(fs::is_directory(kDir)) << "sample folder missing: " << kDir;
    struct Row {
        const char* file;
        const char* units;
    };
    for (const Row row : {Row{"issue39.dxf", "Inches"}, Row{"issue42.dxf", "Unitless"},
                          Row{"floorplan.dxf", "Millimeters"}, Row{"3_us_main.dxf", "Unitless"}}) {
        SCOPED_TRACE(row.file);
        DXF_CLASS r;
        r.GET_DXF_DATA(kDir / row.file, 0.0005, true);
        EXPECT_EQ(r.units, row.units);
    }
    // Every LINE of a drawing of plain lines gives exactly one segment.
    const auto raw = raw_entities(slurp(kDir / "3_us_main.dxf"));
    std::size_t lines = 0;
    for (const auto& e : raw) lines += e.type == "LINE" ? 1 : 0;
    DXF_CLASS r;
    // This drawing is unitless and so counts as millimetres, hence 0.0005 inch written as 0.0127.
    r.GET_DXF_DATA(kDir / "3_us_main.dxf", 0.0127, false);
    EXPECT_EQ(lines, 10052u);
    // A lower bound only, since entities of other types may add segments.
    EXPECT_GE(r.coords.size(), lines);
}

TEST(DxfCorpus, PointsLieOnTheTrueCurves)
{
    ASSERT_TRUE(fs::is_directory(kDir)) << "sample folder missing: " << kDir;
    std::map<std::string, int> checked;
    for (const auto& entry : fs::directory_iterator(kDir)) {
        // The binary drawing has no text lines for raw_entities to scan.
        if (entry.path().extension() != ".dxf" || entry.path().filename() == "bin_dxf_r12.dxf") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const double tol = 0.0005;
        for (const auto& e : raw_entities(slurp(entry.path()))) {
            if (e.extruded() || e.one(62, 0) < 0) continue;
            SCOPED_TRACE(e.type);
            if (e.type == "CIRCLE" || e.type == "ARC") {
                const double cx = e.one(10), cy = e.one(20), rad = e.one(40);
                const auto segs = flatten_alone(e, tol);
                ASSERT_GE(segs.size(), 2u);
                for (const auto& s : segs) {
                    // Only segment ends must lie on the circle; between them a chord runs inside
                    // it. The margin grows with the radius, so 500 allows 5e-7.
                    EXPECT_NEAR(std::hypot(s[2] - cx, s[3] - cy), rad, 1e-9 * std::max(1.0, rad));
                }
                ++checked[e.type];
            } else if (e.type == "ELLIPSE") {
                const double cx = e.one(10), cy = e.one(20), mx = e.one(11), my = e.one(21);
                const double a = std::hypot(mx, my), b = a * e.one(40);
                for (const auto& s : flatten_alone(e, tol)) {
                    const double dx = s[2] - cx, dy = s[3] - cy;
                    // Turns the point into the ellipse's own axes, u along the major and v along
                    // the minor. With major axis (0, 2) and ratio 0.5, the point (1, 0) gives u =
                    // 0 and v = -1, and 0/4 + 1/1 = 1.
                    const double u = (dx * mx + dy * my) / a, v = (-dx * my + dy * mx) / a;
                    EXPECT_NEAR(u * u / (a * a) + v * v / (b * b), 1.0, 1e-9);
                }
                ++checked[e.type];
            } else if (e.type == "LWPOLYLINE") {
                // Vertices and bulges as the format defines them: a 42 belongs to the vertex
                // before it.
                std::vector<std::array<double, 3>> v;  // x, y, bulge
                for (const auto& [c, text] : e.pairs) {
                    const double num = dxf::parse_real(text).value_or(0);
                    if (c == 10) v.push_back({num, 0, 0});
                    if (c == 20 && !v.empty()) v.back()[1] = num;
                    if (c == 42 && !v.empty()) v.back()[2] = num;
                }
                const bool closed = static_cast<int>(e.one(70, 0)) & 1;
                const auto segs = flatten_alone(e, tol);
                // k is the polyline edge being walked. An arc edge yields several segments, so k
                // moves on only when a segment ends on the edge's far vertex.
                std::size_t k = 0;
                for (const auto& s : segs) {
                    ASSERT_LT(k, v.size());
                    const auto& p0 = v[k];
                    const auto& p1 = v[(k + 1) % v.size()];
                    if (p0[2] != 0) {
                        const double c = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
                        const double bb = std::abs(p0[2]);
                        // Radius from chord and bulge, then h as the signed distance from chord to
                        // centre, to the left for a positive bulge. For (0, 0) to (2, 0) with
                        // bulge 0.5: radius 2 * 1.25 / 2 = 1.25, h = 1.25 - 0.5 = 0.75, centre (1,
                        // 0.75).
                        const double rad = c * (1 + bb * bb) / (4 * bb);
                        const double h = (rad - bb * c / 2) * (p0[2] > 0 ? 1 : -1);
                        const double ccx = (p0[0] + p1[0]) / 2 - h * (p1[1] - p0[1]) / c;
                        const double ccy = (p0[1] + p1[1]) / 2 + h * (p1[0] - p0[0]) / c;
                        EXPECT_NEAR(std::hypot(s[2] - ccx, s[3] - ccy), rad,
                                    1e-9 * std::max(1.0, rad));
                    }
                    // The comparison is exact on purpose: an arc's last point must be the vertex
                    // itself. A rounded one would leave k behind and fail the count below.
                    if (s[2] == p1[0] && s[3] == p1[1]) ++k;
                }
                // Four vertices make four edges when closed, three when open.
                EXPECT_EQ(k, closed ? v.size() : v.size() - 1);
                ++checked[e.type];
            } else if (e.type == "SPLINE") {
                const auto xs = e.all(10), ys = e.all(20);
                const auto segs = flatten_alone(e, tol);
                ASSERT_FALSE(segs.empty());
                // Only the two ends are checked: the curve must start at the first control point
                // and finish at the last.
                EXPECT_NEAR(segs.front()[0], xs.front(), 1e-9);
                EXPECT_NEAR(segs.front()[1], ys.front(), 1e-9);
                EXPECT_NEAR(segs.back()[2], xs.back(), 1e-9);
                EXPECT_NEAR(segs.back()[3], ys.back(), 1e-9);
                ++checked[e.type];
            }
        }
    }
    // A type that never occurred reads as 0 from the map, so the test can't pass without having
    // checked each kind of curve.
    EXPECT_GT(checked["CIRCLE"], 0);
    EXPECT_GT(checked["ARC"], 0);
    EXPECT_GT(checked["ELLIPSE"], 0);
    EXPECT_GT(checked["LWPOLYLINE"], 0);
    EXPECT_GT(checked["SPLINE"], 0);
}

}  // namespace
}  // namespace tessik
