// Entity flattening: chord counts, placement, colours and layers, POLYLINE state, messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "dxf/dxf_class.h"
#include "tests/dxf/dxf_test_util.h"

namespace tessik {
namespace {

using dxf_test::dist;
using dxf_test::entities_doc;
using dxf_test::load;
using dxf_test::pairs;

// Every segment starts where the one before it ended.
void expect_chained(const DxfSegmentList& segs)
{
    // Starting at 1 makes an empty list or a single segment pass without a comparison. The
    // comparison is exact, so a shared point must be the same double in both segments and not one
    // recomputed to nearly the same value.
    for (std::size_t k = 1; k < segs.size(); ++k) {
        EXPECT_EQ(segs[k][0], segs[k - 1][2]);
        EXPECT_EQ(segs[k][1], segs[k - 1][3]);
    }
}

TEST(DxfFlatten, ArcAndCircleChordCounts)
{
    struct Row {
        const char* name;
        std::string body;
        std::size_t segments;
        // The radius is kept apart from the body because it serves as the expected distance of
        // every chord end from the centre.
        double radius;
    };
    const auto circle = [](const char* r) {
        return pairs({{0, "CIRCLE"}, {10, "2"}, {20, "3"}, {40, r}});
    };
    const auto arc = [](const char* a0, const char* a1) {
        return pairs({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, a0}, {51, a1}});
    };
    // The last rows pin lower bounds. A circle no larger than the tolerance would need only a
    // chord or two by the angle rule but still gets 8, and an arc with equal angles becomes two
    // segments of zero length, not a full turn and not an empty list.
    const Row rows[] = {
        {"circle r1", circle("1"), 99, 1.0},
        {"circle r10", circle("10"), 314, 10.0},
        {"circle at tolerance", circle("0.0005"), 8, 0.0005},
        {"circle below tolerance", circle("0.0001"), 8, 0.0001},
        {"quarter arc", arc("0", "90"), 24, 1.0},
        {"arc through zero", arc("350", "10"), 5, 1.0},
        {"equal angles", arc("30", "30"), 2, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, entities_doc(row.body));
        // This has to be an ASSERT. A wrong count leaves the test here, so the calls to front()
        // and back() further down, on a load of the same arc, are not reached with an empty list.
        ASSERT_EQ(r.coords.size(), row.segments);
        expect_chained(r.coords);
        // The circle builder centres on (2, 3) and the arc builder on (0, 0), so the entity name
        // in the text is enough to pick the centre. A new row with another centre would need its
        // own field.
        const double cx = row.body.rfind("CIRCLE") != std::string::npos ? 2.0 : 0.0;
        const double cy = cx == 2.0 ? 3.0 : 0.0;
        for (const auto& s : r.coords) {
            // Both ends of a chord must lie on the circle itself. Only the inside of a chord may
            // stray from the curve, which is why the limit here is rounding error and not the
            // drawing tolerance.
            EXPECT_NEAR(dist(cx, cy, s[0], s[1]), row.radius, 1e-12);
            EXPECT_NEAR(dist(cx, cy, s[2], s[3]), row.radius, 1e-12);
        }
    }
    DXF_CLASS r;
    load(r, entities_doc(arc("350", "10")));
    // atan2 returns angles from -180 to 180 degrees, so the start at 350 degrees reads as -10. The
    // pair of checks shows that the arc runs the short way through zero, from -10 to 10, and not
    // back from 350 down to 10.
    EXPECT_NEAR(std::atan2(r.coords.front()[1], r.coords.front()[0]) * 180 / std::numbers::pi,
                -10.0, 1e-9);
    EXPECT_NEAR(std::atan2(r.coords.back()[3], r.coords.back()[2]) * 180 / std::numbers::pi, 10.0,
                1e-9);
    DXF_CLASS c;
    load(c, entities_doc(circle("1")));
    // Exact equality works for the start, since cos(0) is exactly 1 and 2 + 1 is 3. The closing
    // point is reached through a computed full turn and so gets a small allowance.
    EXPECT_EQ(c.coords.front()[0], 3.0);  // a circle starts at angle 0
    EXPECT_NEAR(c.coords.back()[2], 3.0, 1e-12);
    DXF_CLASS eq;
    load(eq, entities_doc(arc("30", "30")));
    EXPECT_EQ(eq.coords[0][0], eq.coords[1][2]);  // zero-length pair at the start point
}

// A bulge is the tangent of a quarter of the arc's angle, so 1 and -1 both mean a half circle,
// here of radius 1 about (1, 0). The sign picks the side of the chord on which it lies.
TEST(DxfFlatten, BulgeHalfCircles)
{
    for (const double b : {1.0, -1.0}) {
        SCOPED_TRACE(b);
        const auto segs = DXF_CLASS::bulge_coords(0, 0, 2, 0, b, 0.0005);
        // Half a turn divided by the 0.06325 rad step is 49.7, and 50 chords are expected. A bulge
        // count is thus rounded up where the ARC and CIRCLE counts are rounded down, so the two
        // cannot share one rounding rule unnoticed.
        ASSERT_EQ(segs.size(), 50u);
        expect_chained(segs);
        // The outer ends must equal the given points exactly, not merely come close, so that the
        // neighbouring segments of a polyline join the arc without a gap.
        EXPECT_EQ(segs.front()[0], 0.0);
        EXPECT_EQ(segs.back()[2], 2.0);
        EXPECT_EQ(segs.back()[3], 0.0);
        // Positive bulge runs counter-clockwise from start to end: through (1, -1).
        EXPECT_NEAR(segs[24][3], -b, 1e-12);
        // Segment 24 is the 25th of 50, so its end is the middle of the half circle, straight
        // below or above the centre.
        EXPECT_NEAR(segs[24][2], 1.0, 1e-12);
        for (const auto& s : segs) EXPECT_NEAR(dist(1, 0, s[2], s[3]), 1.0, 1e-12);
    }
}

// The angle of a bulge b is 4 * atan(b), only about 4e-16 rad for 1e-16, while the radius grows
// without bound; for 1e-300 even b * b underflows to zero. The arc is then no different from its
// chord, and the result must be just that chord with its end points untouched.
TEST(DxfFlatten, TinyBulgeIsOneChord)
{
    // CAD noise such as 1e-16 makes the angular step round to zero.
    for (const double b : {1e-16, -1e-16, 1e-300}) {
        SCOPED_TRACE(b);
        const auto segs = DXF_CLASS::bulge_coords(0, 0, 100, 0, b, 0.0005);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0], (DxfSegment{0, 0, 100, 0}));
    }
}

// Curves that would need an enormous number of chords must end in a DxfError, not in an endless
// loop, exhausted memory or an overflowing count.
TEST(DxfFlatten, HugeCurvesEndWithAnError)
{
    struct Row {
        const char* name;
        std::string body;
    };
    // The rows reach the limit in two ways. Bulge 1e12 on a unit chord has radius 2.5e11 and needs
    // some 50 million chords, a finite count. For bulge 1e15 or radius 1e20, tolerance / radius is
    // so small that subtracting it from 1 gives exactly 1 in double arithmetic, so an angular step
    // derived from it is zero.
    const Row rows[] = {
        {"arc of 1e300 degrees",
         pairs({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "1e300"}})},
        {"circle of radius 1e20", pairs({{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "1e20"}})},
        {"bulge 1e12", pairs({{0, "LWPOLYLINE"},
                              {70, "0"},
                              {10, "0"},
                              {20, "0"},
                              {42, "1e12"},
                              {10, "1"},
                              {20, "0"}})},
        {"bulge 1e15", pairs({{0, "LWPOLYLINE"},
                              {70, "0"},
                              {10, "0"},
                              {20, "0"},
                              {42, "1e15"},
                              {10, "1"},
                              {20, "0"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        EXPECT_THROW(load(r, entities_doc(row.body)), DxfError);
        // The object can still be read after the throw, and whatever segments it holds by then
        // must respect the limit too.
        EXPECT_LE(r.coords.size(), DXF_CLASS::kMaxSegments);
    }
}

// The rows fit min(cap, max(1'000'000, 64 * bytes)): a floor for small inputs, growth by 64 per
// byte, and the cap above both.
TEST(DxfFlatten, WorkBudgetGrowsWithTheInput)
{
    struct Row {
        std::size_t cap;
        std::size_t bytes;
        std::size_t budget;
    };
    // The floor ends at 15'625 bytes, where 64 * 15'625 is exactly 1'000'000; one byte more gives
    // 1'000'064. At 6'000'000 bytes the product of 384 million is cut to the cap. With a cap of
    // 500 the floor does not apply, even for an empty input.
    const Row rows[] = {
        {10'000'000, 0, 1'000'000},
        {10'000'000, 120, 1'000'000},
        {10'000'000, 15'625, 1'000'000},
        {10'000'000, 15'626, 1'000'064},
        {10'000'000, 100'000, 6'400'000},
        {10'000'000, 6'000'000, 10'000'000},
        {10'000'000, SIZE_MAX, 10'000'000},  // no overflow of 64 * bytes
        {500, 1'000'000, 500},               // a lowered limit stays in force
        {500, 0, 500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.cap) + " " + std::to_string(row.bytes));
        EXPECT_EQ(DXF_CLASS::work_budget(row.cap, row.bytes), row.budget);
    }
}

// The same curve that a small text may not draw loads in full once the text is large enough to
// carry that many segments; an arc and a polyline bulge count against the same budget.
TEST(DxfFlatten, SmallTextsGetASmallerSegmentBudget)
{
    struct Row {
        const char* name;
        std::string body;
    };
    // Both rows must need more than the one million segments of the floor but fewer than two
    // million, so that they fail on the small text, fit the budget of the large one, and satisfy
    // the bounds checked at the end. The arc comes to about 172 * 6944, or 1.19 million.
    const Row rows[] = {
        // Radius 3 at 0.0005: about 172 chords a turn, 6944 turns.
        {"arc of 2.5e6 degrees",
         pairs({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "3"}, {50, "0"}, {51, "2.5e6"}})},
        // Almost a full circle of radius 2.5e8 on a unit chord: about 1.57 million chords.
        {"bulge 1e9", pairs({{0, "LWPOLYLINE"},
                             {70, "0"},
                             {10, "0"},
                             {20, "0"},
                             {42, "1e9"},
                             {10, "1"},
                             {20, "0"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text is used for both loads, so the length of the input is the only thing that
        // can change the outcome.
        const std::string small = entities_doc(row.body);
        DXF_CLASS refused;
        try {
            load(refused, small);
            // ADD_FAILURE records the failure and carries on, so the size check below and the
            // remaining rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const DxfError& e) {
            // The entity is the first of the section, on line 5.
            EXPECT_STREQ(e.what(),
                         "DXF Import: more than 1000000 segments needed; drawing not loaded "
                         "completely (line 5).");
        }
        EXPECT_LE(refused.coords.size(), 1'000'000u);

        // 64 KiB of comment before the first section: a budget of about 4.2 million.
        const std::string large = pairs({{999, std::string(1 << 16, 'x')}}) + small;
        // A new object is used so that nothing left over from the refused load can count toward
        // this one.
        DXF_CLASS loaded;
        ASSERT_NO_THROW(load(loaded, large));
        EXPECT_GT(loaded.coords.size(), 1'000'000u);
        EXPECT_LT(loaded.coords.size(), 2'000'000u);
    }
}

// The limit counts lines, and one more line then tells the reader that messages were left out.
// Later calls add nothing until the text is emptied.
TEST(DxfFlatten, MessagesStopAfterTenThousandLines)
{
    DXF_CLASS r;
    // Each message is stored with a newline in front, so counting newlines counts messages, the
    // first included.
    const auto lines = [&r] {
        return static_cast<std::size_t>(
            std::count(r.dxf_messages.begin(), r.dxf_messages.end(), '\n'));
    };
    // Exactly the limit is sent first, to show that the closing notice appears with the first
    // message beyond it and not together with the last one that fits.
    for (int k = 0; k < 10'000; ++k) r.dxf_message("DXF Import Ignored: POINT Entity");
    EXPECT_EQ(lines(), 10'000u);
    EXPECT_EQ(r.dxf_messages.find("more messages"), std::string::npos);
    for (int k = 0; k < 5; ++k) r.dxf_message("DXF Import Ignored: TEXT Entity");
    EXPECT_EQ(lines(), 10'001u);
    const std::string closing =
        "\nDXF Import Ignored: POINT Entity\nDXF Import: more messages "
        "not shown";
    // Comparing the tail proves two things: the notice follows directly after the last POINT line,
    // and none of the five TEXT messages was stored before or after it.
    EXPECT_EQ(r.dxf_messages.substr(r.dxf_messages.size() - closing.size()), closing);

    // Emptied by its reader (after showing them), the messages count from zero again.
    r.dxf_messages.clear();
    // The count has to follow the text itself. A separate counter that survived clear() would
    // leave this message out or add the closing notice again.
    r.dxf_message("DXF Import Ignored: TEXT Entity");
    EXPECT_EQ(r.dxf_messages, "\nDXF Import Ignored: TEXT Entity");
}

// Flag 1 in group 70 closes the polyline, and a vertex's group 42 bulges the segment that leaves
// it. The second half covers lists with too few points, where open and closed polylines are
// treated differently.
TEST(DxfFlatten, Lwpolylines)
{
    DXF_CLASS square;
    load(square, entities_doc(pairs({{0, "LWPOLYLINE"},
                                     {70, "1"},
                                     {10, "0"},
                                     {20, "0"},
                                     {10, "1"},
                                     {20, "0"},
                                     {10, "1"},
                                     {20, "1"},
                                     {10, "0"},
                                     {20, "1"}})));
    ASSERT_EQ(square.coords.size(), 4u);
    // The fourth segment has no vertex of its own in the text; the closed flag adds it, from the
    // last vertex (0, 1) back to the first.
    EXPECT_EQ(square.coords[3], (DxfSegment{0, 1, 0, 0}));

    DXF_CLASS bulged;
    load(bulged, entities_doc(pairs({{0, "LWPOLYLINE"},
                                     {70, "0"},
                                     {10, "0"},
                                     {20, "0"},
                                     {42, "1"},
                                     {10, "2"},
                                     {20, "0"}})));
    // This is the half circle of the bulge test reached through the entity parser, so the count
    // must agree with the 50 chords there.
    EXPECT_EQ(bulged.coords.size(), 50u);

    // A closed polyline with one vertex joins that vertex to itself, which gives a segment of zero
    // length and not an empty result.
    DXF_CLASS single;
    load(single, entities_doc(pairs({{0, "LWPOLYLINE"}, {70, "1"}, {10, "4"}, {20, "5"}})));
    ASSERT_EQ(single.coords.size(), 1u);
    EXPECT_EQ(single.coords[0], (DxfSegment{4, 5, 4, 5}));

    // With no vertices the closed flag decides: an open polyline is skipped with a message, while
    // a closed one is an error, having no first point to return to.
    DXF_CLASS empty;
    load(empty, entities_doc(pairs({{0, "LWPOLYLINE"}, {70, "0"}})));
    EXPECT_EQ(empty.dxf_messages, "\nDXF Import zero length LWPOLYLINE Ignored");
    DXF_CLASS closed_empty;
    EXPECT_THROW(load(closed_empty, entities_doc(pairs({{0, "LWPOLYLINE"}, {70, "1"}}))), DxfError);
}

// An ELLIPSE is given by its centre, the vector to the end of its major axis (11, 21), the ratio
// of minor to major axis (40) and start and end parameters in radians (41, 42).
TEST(DxfFlatten, Ellipses)
{
    // With ratio 1 and a major axis of length 1 the ellipse is a unit circle, so its points can be
    // checked by distance alone.
    const auto unit_circle = pairs({{0, "ELLIPSE"},
                                    {10, "0"},
                                    {20, "0"},
                                    {11, "1"},
                                    {21, "0"},
                                    {40, "1"},
                                    {41, "0"},
                                    {42, "6.283185307179586"}});
    struct Row {
        double tol;
        std::size_t segments;
    };
    // At 0.0005 the expected count is 180, whereas a CIRCLE of the same size gets 99. The two
    // entities do not share a chord rule, so a change to one must not be carried over to these
    // numbers.
    for (const Row row : {Row{0.0005, 180}, Row{0.01, 25}}) {
        SCOPED_TRACE(row.tol);
        DXF_CLASS r;
        load(r, entities_doc(unit_circle), row.tol);
        EXPECT_EQ(r.coords.size(), row.segments);
        expect_chained(r.coords);
        for (const auto& s : r.coords) EXPECT_NEAR(dist(0, 0, s[2], s[3]), 1.0, 1e-12);
    }
    // A rotated half ellipse: every point satisfies the ellipse equation in its own frame.
    DXF_CLASS r;
    load(r, entities_doc(pairs({{0, "ELLIPSE"},
                                {10, "5"},
                                {20, "5"},
                                {11, "0"},
                                {21, "4"},
                                {40, "0.5"},
                                {41, "0"},
                                {42, "3.141592653589793"}})));
    ASSERT_FALSE(r.coords.empty());
    for (const auto& s : r.coords) {
        // The centre is moved to the origin and the axes are turned back: u runs along the major
        // axis, whose half length is 4, and v along the minor one, whose half length is 4 * 0.5 =
        // 2. Hence the divisors 16 and 4.
        const double u = s[3] - 5, v = -(s[2] - 5);  // major axis along +y
        EXPECT_NEAR(u * u / 16 + v * v / 4, 1.0, 1e-12);
    }
    // Parameter pi lies opposite the start: the curve begins at (5, 9) and ends at (5, 1).
    EXPECT_NEAR(r.coords.back()[3], 1.0, 1e-12);  // ends at the far end of the major axis
    // Halfway, at parameter pi/2, the curve is at (3, 5), because a quarter turn to the left of +y
    // is -x. The wide allowance is for the middle segment, which need not end exactly at pi/2.
    EXPECT_NEAR(r.coords[r.coords.size() / 2][2], 3.0, 0.05);  // minor axis turned left
}

// Unlike an LWPOLYLINE, a POLYLINE is spread over several entities, so the loader must carry the
// previous vertex, the first vertex and the closed flag from one VERTEX to the next until SEQEND.
TEST(DxfFlatten, PolylineVertexSeqend)
{
    const auto poly = [](const char* flags) {
        return pairs({{0, "POLYLINE"},
                      {66, "1"},
                      {70, flags},
                      {0, "VERTEX"},
                      {10, "0"},
                      {20, "0"},
                      {0, "VERTEX"},
                      {10, "1"},
                      {20, "0"},
                      {0, "VERTEX"},
                      {10, "1"},
                      {20, "1"},
                      {0, "SEQEND"}});
    };
    DXF_CLASS closed;
    load(closed, entities_doc(poly("1")));
    ASSERT_EQ(closed.coords.size(), 3u);
    // The closing segment can only be added at SEQEND, since until then another VERTEX might
    // follow (1, 1).
    EXPECT_EQ(closed.coords[2], (DxfSegment{1, 1, 0, 0}));
    DXF_CLASS open;
    load(open, entities_doc(poly("0")));
    EXPECT_EQ(open.coords.size(), 2u);
    // The SEQEND that ends an open polyline must be accepted silently.
    EXPECT_EQ(open.dxf_messages, "");

    // A spline frame vertex (flag 16) is skipped with a message; the next vertex joins the
    // previous one. A VERTEX and a SEQEND outside a polyline give messages too.
    DXF_CLASS frame;
    load(frame, entities_doc(pairs({{0, "VERTEX"},
                                    {10, "0"},
                                    {20, "0"},
                                    {0, "POLYLINE"},
                                    {70, "0"},
                                    {0, "VERTEX"},
                                    {10, "0"},
                                    {20, "0"},
                                    {0, "VERTEX"},
                                    {70, "16"},
                                    {10, "9"},
                                    {20, "9"},
                                    {0, "VERTEX"},
                                    {10, "2"},
                                    {20, "0"},
                                    {0, "SEQEND"},
                                    {0, "SEQEND"}})));
    // One segment means that (9, 9) was neither drawn to nor kept as the previous point.
    ASSERT_EQ(frame.coords.size(), 1u);
    EXPECT_EQ(frame.coords[0], (DxfSegment{0, 0, 2, 0}));
    // The three messages come in file order from the stray VERTEX, the spline frame vertex and the
    // second SEQEND. The first SEQEND ends the polyline and adds none.
    EXPECT_EQ(frame.dxf_messages,
              "\nDXF Import Ignored: - VERTEX - Entity\nDXF Import Ignored: - VERTEX - Entity"
              "\nDXF Import Ignored: - SEQEND - Entity");

    // A bulged vertex makes an arc to the next one.
    DXF_CLASS arc;
    load(arc, entities_doc(pairs({{0, "POLYLINE"},
                                  {70, "0"},
                                  {0, "VERTEX"},
                                  {10, "0"},
                                  {20, "0"},
                                  {42, "1"},
                                  {0, "VERTEX"},
                                  {10, "2"},
                                  {20, "0"},
                                  {0, "SEQEND"}})));
    EXPECT_EQ(arc.coords.size(), 50u);
}

// The undirected edges of a segment list, each as its two end points in ascending order.
std::set<std::array<double, 4>> edge_set(const DxfSegmentList& segs)
{
    // A set drops repeated edges, so callers that care about edges drawn twice must also compare
    // its size with that of the segment list.
    std::set<std::array<double, 4>> out;
    for (const auto& s : segs) {
        // Pairs compare by x and then by y, so the smaller end goes first: a segment from (14, 14)
        // to (10, 10) is stored as {10, 10, 14, 14}, and both directions of drawing give the same
        // entry.
        const bool swap = std::make_pair(s[2], s[3]) < std::make_pair(s[0], s[1]);
        out.insert(swap ? std::array<double, 4>{s[2], s[3], s[0], s[1]} : s);
    }
    return out;
}

TEST(DxfFlatten, PolyfaceMeshDrawsItsVisibleFaceEdgesOnce)
{
    DXF_CLASS r;
    // TESSIK_SOURCE_DIR has to expand to a string literal, since it is joined to the rest of the
    // path at compile time. Unlike the texts passed to load, this drawing is read from a file.
    r.GET_DXF_DATA(
        std::filesystem::path(TESSIK_SOURCE_DIR "/tests/dxf/fixtures/polyface_square.dxf"), 0.0005,
        false);
    // Face 1-2-3 draws its three edges; face 1-3-(-4) adds only 3-4: 1-3 is drawn already and
    // the edge from 4 back to 1 is hidden. No edge reaches the face records' (0, 0).
    const std::set<std::array<double, 4>> expected = {
        {10, 10, 14, 10}, {14, 10, 14, 14}, {10, 10, 14, 14}, {10, 14, 14, 14}};
    // Four segments and a set of four different edges together exclude duplicates; the set alone
    // would hide a second copy of the shared diagonal 1-3.
    EXPECT_EQ(r.coords.size(), 4u);
    EXPECT_EQ(edge_set(r.coords), expected);
    EXPECT_EQ(r.dxf_messages, "");
}

// Mesh vertices form a grid, so they must be joined along both rows and columns once all are
// known, not one after the other as in an ordinary polyline.
TEST(DxfFlatten, PolygonMeshDrawsItsGrid)
{
    // M rows of N vertices at (column, row): vertex (i, j) at x = j, y = i.
    const auto mesh = [](const char* flags, int m, int n) {
        // Groups 71 and 72 carry M and N. The vertices follow with j running fastest, and the
        // loader relies on that order to find the neighbours of a vertex.
        std::string text =
            pairs({{0, "POLYLINE"}, {70, flags}, {71, std::to_string(m)}, {72, std::to_string(n)}});
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                text += pairs(
                    {{0, "VERTEX"}, {70, "64"}, {10, std::to_string(j)}, {20, std::to_string(i)}});
            }
        }
        return text + pairs({{0, "SEQEND"}});
    };
    struct Row {
        const char* name;
        std::string body;
        std::size_t edges;
        std::array<double, 4> must;  // an edge that must be there
    };
    // An M by N grid has M * (N - 1) + N * (M - 1) edges: 3 by 2 gives 3 + 4 = 7. Flag 1 adds one
    // closing edge per column, 7 + 2 = 9, and flag 32 one per row, so 2 by 3 gives 4 + 3 + 2 = 9.
    // The closed direction has three vertices in both cases, since with two the closing edge would
    // repeat an existing one.
    const Row rows[] = {
        {"open 3 by 2", mesh("16", 3, 2), 7, {0, 0, 0, 1}},
        {"closed along M", mesh("17", 3, 2), 9, {1, 0, 1, 2}},
        {"closed along N", mesh("48", 2, 3), 9, {0, 1, 2, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, entities_doc(row.body));
        const auto edges = edge_set(r.coords);
        EXPECT_EQ(r.coords.size(), row.edges);
        // The same number is expected of the list and of the set, so no grid edge may be drawn
        // twice in either direction.
        EXPECT_EQ(edges.size(), row.edges);
        EXPECT_EQ(edges.count(row.must), 1u);
        // Never a chain through the vertices in file order: the end of one row does not join
        // the start of the next.
        EXPECT_EQ(edges.count({0, 1, 1, 0}) + edges.count({0, 1, 2, 0}), 0u);
    }
}

// The blue circle goes to the engrave list and the line without a colour to the cut list, so that
// both lists are in use before they are switched off.
TEST(DxfFlatten, SegmentsKeptOnceWithoutTheTypeLists)
{
    const std::string doc = entities_doc(pairs({{0, "CIRCLE"},
                                                {62, "5"},
                                                {10, "0"},
                                                {20, "0"},
                                                {40, "1"},
                                                {0, "LINE"},
                                                {10, "0"},
                                                {20, "0"},
                                                {11, "1"},
                                                {21, "1"}}));
    DXF_CLASS split;
    load(split, doc);
    DXF_CLASS once;
    // The switch must be set before loading, because segments are sorted into the lists as part of
    // the load.
    once.split_by_type = false;
    load(once, doc);
    // The comparison covers order as well as values: leaving out the type lists must not disturb
    // the combined list.
    EXPECT_EQ(once.coords, split.coords);
    EXPECT_EQ(split.eng_coords.size() + split.cut_coords.size(), split.coords.size());
    EXPECT_EQ(split.cut_coords.size(), 1u);
    EXPECT_TRUE(once.eng_coords.empty());
    EXPECT_TRUE(once.cut_coords.empty());
}

// The type of a segment depends on the entity's own colour, on the layer's colour when the entity
// defers to it, and on the layer's name. A negative colour on either the entity or the layer drops
// the entity.
TEST(DxfFlatten, ColoursAndLayers)
{
    // The engrave layer has colour 1, which on its own would mean cut, so only its name can turn
    // it to engrave. Off has a negative colour, and Nocolour has no group 62 at all.
    const std::string layers = pairs({{0, "SECTION"},
                                      {2, "TABLES"},
                                      {0, "TABLE"},
                                      {2, "LAYER"},
                                      {0, "LAYER"},
                                      {2, "Blue"},
                                      {62, "5"},
                                      {0, "LAYER"},
                                      {2, "my_Engrave_layer"},
                                      {62, "1"},
                                      {0, "LAYER"},
                                      {2, "Off"},
                                      {62, "-7"},
                                      {0, "LAYER"},
                                      {2, "Nocolour"},
                                      {0, "ENDTAB"},
                                      {0, "ENDSEC"}});
    struct Row {
        const char* name;
        const char* layer;   // null: no group 8
        const char* colour;  // null: no group 62
        int expect;          // 0 dropped, 1 cut, 2 engrave
    };
    // Colours 139 and 181 sit just outside the engrave range 140 to 180 and mark both of its ends.
    // Colour 256, or none, takes the layer's colour, while 0 does not: on the blue layer it still
    // cuts. The Off row shows that a switched-off layer wins over a visible colour of the entity.
    const Row rows[] = {
        {"colour 5", nullptr, "5", 2},
        {"colour 140", nullptr, "140", 2},
        {"colour 180", nullptr, "180", 2},
        {"colour 139", nullptr, "139", 1},
        {"colour 181", nullptr, "181", 1},
        {"colour -1", nullptr, "-1", 0},
        {"engrave layer name", "my_Engrave_layer", nullptr, 2},
        {"by layer on blue", "Blue", "256", 2},
        {"by block on blue", "Blue", "0", 1},
        {"no colour on blue", "Blue", nullptr, 2},
        {"switched-off layer", "Off", "3", 0},
        {"layer without colour", "Nocolour", nullptr, 1},
        {"unknown layer", "Elsewhere", nullptr, 1},
        {"no layer, no colour", nullptr, nullptr, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The LINE is put together piece by piece so that groups 8 and 62 can be missing
        // altogether, which is a different case from being present with a default value.
        std::string body = "0\nLINE\n";
        if (row.layer) body += pairs({{8, row.layer}});
        if (row.colour) body += pairs({{62, row.colour}});
        body += pairs({{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
        DXF_CLASS r;
        // The layer table has to precede the entities, as in a complete drawing, so that layer
        // colours are known when the LINE is read.
        load(r, layers + entities_doc(body));
        EXPECT_EQ(r.coords.size(), row.expect ? 1u : 0u);
        EXPECT_EQ(r.eng_coords.size(), row.expect == 2 ? 1u : 0u);
        EXPECT_EQ(r.cut_coords.size(), row.expect == 1 ? 1u : 0u);
    }
}

// A vertex hidden by its negative colour must not become the previous point, or the next vertex
// would be joined to (5, 5).
TEST(DxfFlatten, HiddenVertexLeavesPolylineStateAlone)
{
    DXF_CLASS r;
    load(r, entities_doc(pairs({{0, "POLYLINE"},
                                {70, "0"},
                                {0, "VERTEX"},
                                {10, "0"},
                                {20, "0"},
                                {0, "VERTEX"},
                                {62, "-1"},
                                {10, "5"},
                                {20, "5"},
                                {0, "VERTEX"},
                                {10, "1"},
                                {20, "0"},
                                {0, "SEQEND"}})));
    ASSERT_EQ(r.coords.size(), 1u);
    EXPECT_EQ(r.coords[0], (DxfSegment{0, 0, 1, 0}));
}

// The base point is the point of the block that lands on the INSERT's position. The body may be
// empty, but otherwise must consist of complete group pairs ending in a newline.
std::string block(const char* name, const char* base_x, const char* base_y, const std::string& body)
{
    return pairs({{0, "BLOCK"}, {2, name}, {10, base_x}, {20, base_y}}) + body +
           pairs({{0, "ENDBLK"}});
}

// The BLOCKS section comes first so that a block's definition is known before an INSERT in the
// entities refers to it.
std::string blocks_doc(const std::string& blocks, const std::string& entities)
{
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n" + entities_doc(entities);
}

TEST(DxfFlatten, InsertPlacement)
{
    // Both ends of the line are (1, 0), so its one segment follows a single point through the
    // placement.
    const std::string point_line = pairs({{0, "LINE"}, {10, "1"}, {20, "0"}, {11, "1"}, {21, "0"}});
    DXF_CLASS r;
    load(r, blocks_doc(block("B", "1", "1", point_line), pairs({{0, "INSERT"},
                                                                {2, "B"},
                                                                {10, "10"},
                                                                {20, "5"},
                                                                {41, "2"},
                                                                {42, "2"},
                                                                {50, "90"}})));
    // The base point (1, 1) is the block's origin: (1, 0) - (1, 1) = (0, -1), scaled (0, -2),
    // rotated (2, 0), moved to (12, 5).
    ASSERT_EQ(r.coords.size(), 1u);
    EXPECT_NEAR(r.coords[0][0], 12.0, 1e-12);
    EXPECT_NEAR(r.coords[0][1], 5.0, 1e-12);

    // Nested: the inner block is placed by the outer INSERT's rotation as well. Block IN holds
    // the point (1, 0); block OUT inserts IN at (2, 0); the drawing inserts OUT rotated by 90
    // degrees at (0, 0). The point lands at (0, 3).
    DXF_CLASS nested;
    load(nested, blocks_doc(block("IN", "0", "0", point_line) +
                                block("OUT", "0", "0",
                                      pairs({{0, "INSERT"}, {2, "IN"}, {10, "2"}, {20, "0"}})),
                            pairs({{0, "INSERT"}, {2, "OUT"}, {10, "0"}, {20, "0"}, {50, "90"}})));
    ASSERT_EQ(nested.coords.size(), 1u);
    // The point is (3, 0) in OUT and turns to (0, 3). If the outer rotation reached the point but
    // not IN's own offset, the result would be (2, 1) instead.
    EXPECT_NEAR(nested.coords[0][0], 0.0, 1e-12);
    EXPECT_NEAR(nested.coords[0][1], 3.0, 1e-12);

    // With only offsets the insertion points add up.
    DXF_CLASS offsets;
    load(offsets, blocks_doc(block("IN", "0", "0", point_line) +
                                 block("OUT", "0", "0",
                                       pairs({{0, "INSERT"}, {2, "IN"}, {10, "2"}, {20, "3"}})),
                             pairs({{0, "INSERT"}, {2, "OUT"}, {10, "10"}, {20, "20"}})));
    // (1, 0) + (2, 3) + (10, 20) = (13, 23). No rotation is involved, so the sums are exact and
    // can be compared without an allowance.
    EXPECT_EQ(offsets.coords[0], (DxfSegment{13, 23, 13, 23}));
}

TEST(DxfFlatten, InsertArraysPlaceEveryCopy)
{
    // Block U (base point (1, 1)) holds the unit segment from its base point along x.
    const std::string blocks =
        block("U", "1", "1", pairs({{0, "LINE"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "1"}}));
    // Groups 70 and 71 are the numbers of columns and rows, 44 and 45 the distances between them:
    // 5 along x and 7 along y before the insert's rotation.
    const auto insert = [](const char* cols, const char* rows, const char* rot) {
        return pairs({{0, "INSERT"},
                      {2, "U"},
                      {10, "10"},
                      {20, "20"},
                      {50, rot},
                      {70, cols},
                      {71, rows},
                      {44, "5"},
                      {45, "7"}});
    };
    struct Row {
        const char* name;
        std::string body;
        std::vector<DxfSegment> expected;  // in column-then-row order
    };
    // A copy's shift is turned together with the insert: at 90 degrees the column step (5, 0)
    // becomes (0, 5) and the row step (0, 7) becomes (-7, 0), so the second row starts at x = 10 -
    // 7 = 3.
    const Row rows[] = {
        {"3 columns by 2 rows",
         insert("3", "2", "0"),
         {{10, 20, 11, 20},
          {15, 20, 16, 20},
          {20, 20, 21, 20},
          {10, 27, 11, 27},
          {15, 27, 16, 27},
          {20, 27, 21, 27}}},
        // Turned a quarter: columns run up the y axis, rows toward -x.
        {"rotated with the insert",
         insert("2", "2", "90"),
         {{10, 20, 10, 21}, {10, 25, 10, 26}, {3, 20, 3, 21}, {3, 25, 3, 26}}},
        {"counts below one mean one", insert("0", "-4", "0"), {{10, 20, 11, 20}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, blocks_doc(blocks, row.body));
        // The sizes must match before the loop below indexes both lists with the same k.
        ASSERT_EQ(r.coords.size(), row.expected.size());
        for (std::size_t k = 0; k < row.expected.size(); ++k) {
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(r.coords[k][c], row.expected[k][c], 1e-12);
        }
    }
    // A billion copies are refused before the first is made.
    DXF_CLASS huge;
    // 32767 * 32767 is about 1.07 billion. The empty list afterwards shows that the product was
    // checked up front and not discovered while copying.
    EXPECT_THROW(load(huge, blocks_doc(blocks, insert("32767", "32767", "0"))), DxfError);
    EXPECT_TRUE(huge.coords.empty());
}

TEST(DxfFlatten, InsertFaults)
{
    DXF_CLASS undefined;
    try {
        load(undefined, blocks_doc(block("A", "0", "0", ""),
                                   pairs({{0, "INSERT"}, {2, "Nowhere"}, {10, "0"}, {20, "0"}})));
        FAIL() << "no error";
    } catch (const DxfError& e) {
        // Only the name is looked for, leaving the rest of the wording free to change; the user
        // needs it to find the missing block.
        EXPECT_NE(std::string(e.what()).find("Nowhere"), std::string::npos);
    }
    // A block that inserts itself stops at the nesting limit with an error.
    DXF_CLASS self;
    EXPECT_THROW(
        load(self, blocks_doc(
                       block("S", "0", "0", pairs({{0, "INSERT"}, {2, "S"}, {10, "1"}, {20, "0"}})),
                       pairs({{0, "INSERT"}, {2, "S"}, {10, "0"}, {20, "0"}}))),
        DxfError);
    // Two inserts per level over 30 levels would be a billion lines: it stops at the work cap.
    std::string blocks =
        block("L0", "0", "0", pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
    // Each level inserts the one below it twice, so L1 draws 2 lines, L2 draws 4 and L30 would
    // draw 2^30, about 1.07 billion, from a text of only a few kilobytes.
    for (int level = 1; level <= 30; ++level) {
        const std::string inner = "L" + std::to_string(level - 1);
        const std::string name = "L" + std::to_string(level);
        const std::string ins = pairs({{0, "INSERT"}, {2, inner}, {10, "0"}, {20, "0"}});
        blocks += block(name.c_str(), "0", "0", ins + ins);
    }
    DXF_CLASS wide;
    // Lowered before the load so that the test reaches the limit quickly.
    wide.max_evaluations = 100'000;
    EXPECT_THROW(
        load(wide, blocks_doc(blocks, pairs({{0, "INSERT"}, {2, "L30"}, {10, "0"}, {20, "0"}}))),
        DxfError);
}

// With extrusion (0, 0, -1) the object's y axis still points along world y, so a point (x, y)
// becomes (-x, y). Each entity kind is tested because the extrusion enters at a different place
// for each.
TEST(DxfFlatten, MirroredObjectCoordinateSystem)
{
    // Extrusion (0, 0, -1): the OCS x axis points along world -x.
    const auto mirrored = [](std::initializer_list<std::pair<int, std::string_view>> list) {
        // The parameter type is spelled out because a braced list cannot be deduced for an auto
        // parameter.
        return pairs(list) + pairs({{210, "0"}, {220, "0"}, {230, "-1"}});
    };
    DXF_CLASS arc;
    load(arc, entities_doc(
                  mirrored({{0, "ARC"}, {10, "5"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}})));
    ASSERT_FALSE(arc.coords.empty());
    // The whole curve is mirrored, not just its centre: mirroring only the centre would start the
    // arc at (-4, 0).
    EXPECT_NEAR(arc.coords.front()[0], -6.0, 1e-12);  // OCS (6, 0)
    EXPECT_NEAR(arc.coords.back()[2], -5.0, 1e-12);   // OCS (5, 1)
    EXPECT_NEAR(arc.coords.back()[3], 1.0, 1e-12);

    DXF_CLASS lw;
    load(lw, entities_doc(mirrored(
                 {{0, "LWPOLYLINE"}, {70, "0"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "2"}})));
    ASSERT_EQ(lw.coords.size(), 1u);
    EXPECT_EQ(lw.coords[0], (DxfSegment{-1, 2, -3, 2}));

    DXF_CLASS poly;
    // The extrusion is given on the POLYLINE alone and must be remembered for the vertices that
    // follow, which carry none of their own.
    load(poly, entities_doc(mirrored({{0, "POLYLINE"}, {70, "0"}}) + pairs({{0, "VERTEX"},
                                                                            {10, "1"},
                                                                            {20, "1"},
                                                                            {0, "VERTEX"},
                                                                            {10, "2"},
                                                                            {20, "1"},
                                                                            {0, "SEQEND"}})));
    ASSERT_EQ(poly.coords.size(), 1u);
    EXPECT_EQ(poly.coords[0], (DxfSegment{-1, 1, -2, 1}));

    const std::string point_line = pairs({{0, "LINE"}, {10, "1"}, {20, "0"}, {11, "2"}, {21, "0"}});
    DXF_CLASS ins;
    load(ins, blocks_doc(block("B", "0", "0", point_line),
                         mirrored({{0, "INSERT"}, {2, "B"}, {10, "10"}, {20, "0"}})));
    ASSERT_EQ(ins.coords.size(), 1u);
    // The mirror acts on the placed block as a whole: x = 1 + 10 = 11 becomes -11 and 2 + 10
    // becomes -12.
    EXPECT_EQ(ins.coords[0], (DxfSegment{-11, 0, -12, 0}));

    // An ELLIPSE's points are in world coordinates, but its minor axis follows the extrusion:
    // the quarter from parameter 0 to pi/2 turns clockwise instead.
    DXF_CLASS el;
    load(el, entities_doc(mirrored({{0, "ELLIPSE"},
                                    {10, "0"},
                                    {20, "0"},
                                    {11, "2"},
                                    {21, "0"},
                                    {40, "0.5"},
                                    {41, "0"},
                                    {42, "1.5707963267948966"}})));
    ASSERT_FALSE(el.coords.empty());
    EXPECT_NEAR(el.coords.back()[2], 0.0, 1e-12);
    // The minor axis is the extrusion crossed with the major axis, times the ratio: (0, 0, -1) x
    // (2, 0, 0) = (0, -2, 0), halved to (0, -1). With the default extrusion the quarter would end
    // at (0, 1).
    EXPECT_NEAR(el.coords.back()[3], -1.0, 1e-12);

    // The default extrusion written out changes nothing.
    DXF_CLASS plain;
    load(plain, entities_doc(pairs({{0, "LWPOLYLINE"},
                                    {70, "0"},
                                    {10, "1"},
                                    {20, "2"},
                                    {10, "3"},
                                    {20, "2"},
                                    {210, "0"},
                                    {220, "0"},
                                    {230, "1"}})));
    EXPECT_EQ(plain.coords[0], (DxfSegment{1, 2, 3, 2}));
}

// These entities either have an outline to draw or are skipped, with or without a message.
TEST(DxfFlatten, SolidsLeadersAndMessages)
{
    DXF_CLASS solid;
    load(solid,
         entities_doc(pairs(
             {{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}})));
    // A SOLID gives four sides even when it is a triangle; the side between the equal third and
    // fourth corners then has zero length.
    ASSERT_EQ(solid.coords.size(), 4u);
    EXPECT_EQ(solid.coords[1], (DxfSegment{1, 0, 0, 1}));
    EXPECT_EQ(solid.coords[2], (DxfSegment{0, 1, 0, 1}));  // fourth corner = third

    DXF_CLASS leader;
    load(leader, entities_doc(pairs({{0, "LEADER"},
                                     {10, "0"},
                                     {20, "0"},
                                     {10, "1"},
                                     {20, "1"},
                                     {10, "2"},
                                     {20, "1"},
                                     {0, "LEADER"},
                                     {10, "0"},
                                     {20, "0"}})));
    // The first LEADER joins its three points with two segments. The second has only one point and
    // adds nothing but the message.
    EXPECT_EQ(leader.coords.size(), 2u);
    EXPECT_EQ(leader.dxf_messages, "\nDXF Import zero length LEADER Ignored");

    DXF_CLASS others;
    load(
        others,
        entities_doc(pairs(
            {{0, "TEXT"}, {0, "MTEXT"}, {0, "DIMENSION"}, {0, "HATCH"}, {0, "TEXT"}, {62, "-2"}})));
    // Neither the HATCH nor the second TEXT, hidden by colour -2, gives a message. The latter is
    // not a matter of removing repeats, since dxf_message stores equal lines again.
    EXPECT_EQ(others.dxf_messages,
              "\nDXF Import Ignored: TEXT Entity\nDXF Import Ignored: MTEXT Entity"
              "\nDXF Import Ignored: DIMENSION Entity");
    EXPECT_TRUE(others.coords.empty());
}

// An entity without a group it cannot do without must be refused with an error naming that group,
// not drawn with a made-up zero.
TEST(DxfFlatten, MissingRequiredCodesNameTheCode)
{
    struct Row {
        const char* name;
        std::string body;
        const char* code;
    };
    // Each body leaves out just the group given as its code, with the groups needed before it
    // present, so that it is the one reported.
    const Row rows[] = {
        {"line", pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}}), "21"},
        {"circle", pairs({{0, "CIRCLE"}, {10, "0"}, {20, "0"}}), "40"},
        {"lwpolyline flags", pairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}}), "70"},
        {"insert name", pairs({{0, "INSERT"}, {10, "0"}, {20, "0"}}), "2"},
        {"spline knots", pairs({{0, "SPLINE"}, {70, "0"}, {71, "3"}}), "40"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        try {
            load(r, entities_doc(row.body));
            ADD_FAILURE() << "no error";
        } catch (const DxfError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(std::string("group code ") + row.code), std::string::npos) << what;
        }
    }
}

TEST(DxfFlatten, SplineEntity)
{
    // Quarter circle as a rational quadratic with knots written 2..4 (scaled to 0..1).
    const auto spline = [](const char* k0, const char* k1) {
        // Group 40 lists the knots, 41 the weights and 10/20 the control points. A quadratic with
        // three control points needs 3 + 2 + 1 = 6 knots, and a middle weight of cos(45 degrees)
        // makes the curve an exact circle.
        return pairs({{0, "SPLINE"},
                      {70, "8"},
                      {71, "2"},
                      {40, k0},
                      {40, k0},
                      {40, k0},
                      {40, k1},
                      {40, k1},
                      {40, k1},
                      {41, "1"},
                      {41, "0.7071067811865476"},
                      {41, "1"},
                      {10, "1"},
                      {20, "0"},
                      {10, "1"},
                      {20, "1"},
                      {10, "0"},
                      {20, "1"}});
    };
    DXF_CLASS r;
    load(r, entities_doc(spline("2", "4")));
    ASSERT_EQ(r.coords.size(), 44u);
    // The points lie on the circle only if the weights are applied; with equal weights the curve
    // would be a parabola that leaves it.
    for (const auto& s : r.coords) EXPECT_NEAR(dist(0, 0, s[2], s[3]), 1.0, 1e-12);
    DXF_CLASS equal;
    // With all knots equal the knot range is zero and cannot be scaled to 0..1, so the load must
    // fail rather than divide by zero.
    EXPECT_THROW(load(equal, entities_doc(spline("3", "3"))), DxfError);
    DXF_CLASS no_points;
    load(no_points,
         entities_doc(pairs(
             {{0, "SPLINE"}, {70, "8"}, {71, "2"}, {40, "0"}, {40, "1"}, {10, "1"}, {20, "0"}})));
    // One control point gives no curve to draw, and the entity is skipped with a message instead
    // of an error.
    EXPECT_EQ(no_points.dxf_messages, "\nDXF Import zero length SPLINE Ignored");

    // A periodic closed cubic (flags 11) over a uniform knot vector, its first three control
    // points repeated at the end, followed by a LINE: the spline closes on itself and the load
    // goes on to the LINE.
    std::string periodic = pairs({{0, "SPLINE"}, {70, "11"}, {71, "3"}});
    // Seven control points of degree 3 need 7 + 3 + 1 = 11 knots, hence 0 to 10 inclusive.
    for (int k = 0; k <= 10; ++k) periodic += pairs({{40, std::to_string(k)}});
    // Each text is one digit for x, a space and then y, and the substr calls below depend on that
    // layout.
    for (const char* xy : {"0 0", "4 0", "4 4", "0 4", "0 0", "4 0", "4 4"}) {
        const std::string_view v(xy);
        periodic += pairs({{10, v.substr(0, 1)}, {20, v.substr(2)}});
    }
    DXF_CLASS closed;
    load(closed, entities_doc(periodic +
                              pairs({{0, "LINE"}, {10, "9"}, {20, "9"}, {11, "10"}, {21, "9"}})));
    ASSERT_GE(closed.coords.size(), 20u);
    const auto& first = closed.coords.front();
    // The last segment belongs to the LINE, so the spline's own last chord is the one before it.
    // The size check above keeps this index valid.
    const auto& last_arc = closed.coords[closed.coords.size() - 2];
    EXPECT_NEAR(first[0], last_arc[2], 1e-12);
    EXPECT_NEAR(first[1], last_arc[3], 1e-12);
    // The uniform cubic's point at a knot is (P0 + 4 P1 + P2) / 6: at U3 that is (10/3, 2/3).
    EXPECT_NEAR(first[0], 20.0 / 6.0, 1e-12);
    // P0 = (0, 0), P1 = (4, 0) and P2 = (4, 4) give y = (0 + 0 + 4) / 6. The curve ends at the
    // same point because the last three control points repeat the first three.
    EXPECT_NEAR(first[1], 4.0 / 6.0, 1e-12);
    EXPECT_EQ(closed.coords.back(), (DxfSegment{9, 9, 10, 9}));
}

// The two helpers use different units: Transform takes its angle in radians, while Get_Angle
// returns degrees.
TEST(DxfFlatten, TransformAndAngle)
{
    const auto t = DXF_CLASS::Transform(1, 0, std::numbers::pi / 2);
    EXPECT_NEAR(t[0], 0.0, 1e-15);
    EXPECT_NEAR(t[1], 1.0, 1e-15);
    // The four results show that y is the first argument and x the second, as with atan2, but that
    // the range is 0 to 360: straight down gives 270 and not -90.
    EXPECT_DOUBLE_EQ(DXF_CLASS::Get_Angle(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(DXF_CLASS::Get_Angle(1, 0), 90.0);
    EXPECT_DOUBLE_EQ(DXF_CLASS::Get_Angle(0, -1), 180.0);
    EXPECT_DOUBLE_EQ(DXF_CLASS::Get_Angle(-1, 0), 270.0);
}

// The order matters: scaling first takes (1, 0) to (2, 0), the rotation to (0, 2) and the offset
// to (10, 7). Scaling after the rotation would use the y factor 3 and end at (10, 8).
TEST(DxfFlatten, AddCoordsPlacesScaleRotateOffset)
{
    DXF_CLASS r;
    r.add_coords({1, 0, 2, 0}, {10, 5}, {2, 3}, 90.0, 5);
    ASSERT_EQ(r.eng_coords.size(), 1u);
    EXPECT_NEAR(r.coords[0][0], 10.0, 1e-12);
    EXPECT_NEAR(r.coords[0][1], 7.0, 1e-12);
    EXPECT_NEAR(r.coords[0][3], 9.0, 1e-12);
    // A rotation of at most Zero degrees is not applied at all.
    r.add_coords({1, 1, 1, 1}, {0, 0}, {1, 1}, 1e-6);
    // Exact equality is the point here: a rotation by even a millionth of a degree would change
    // the last digits of the coordinates.
    EXPECT_EQ(r.coords[1], (DxfSegment{1, 1, 1, 1}));
}

// Only model space is drawn. Paper space (group 67 = 1, with the vertices and the SEQEND of a
// POLYLINE there, and INSERTs of the paper space blocks) is passed over and counted in one
// message; the model's own entities and blocks are drawn as ever.
TEST(DxfFlatten, PaperSpaceIsLeftOutAndCounted)
{
    // Model space lines stand at x = 1, 2 and 3 and paper space geometry at 50 and above, so the x
    // of a segment tells where it came from.
    const auto line = [](const char* x) {
        return pairs({{0, "LINE"}, {10, x}, {20, "0"}, {11, x}, {21, "1"}});
    };
    const std::string blocks =
        block("*Paper_Space0", "0", "0", line("50")) + block("$PAPER_SPACE", "0", "0", line("51")) +
        pairs({{0, "BLOCK"}, {67, "1"}, {2, "SHEET"}, {10, "0"}, {20, "0"}}) + line("52") +
        pairs({{0, "ENDBLK"}}) + block("PART", "0", "0", line("2"));
    // Only the POLYLINE carries group 67; its vertices and SEQEND must follow it without being
    // marked, and the whole sequence counts as one entity.
    const std::string paper_polyline = pairs({{0, "POLYLINE"},
                                              {67, "1"},
                                              {66, "1"},
                                              {70, "1"},
                                              {0, "VERTEX"},
                                              {10, "60"},
                                              {20, "0"},
                                              {0, "VERTEX"},
                                              {10, "61"},
                                              {20, "0"},
                                              {0, "SEQEND"}});
    const auto insert = [](const char* name) {
        return pairs({{0, "INSERT"}, {2, name}, {10, "0"}, {20, "0"}});
    };
    struct Row {
        const char* name;
        std::string entities;
        std::size_t segments;
        std::string messages;
    };
    // The 5 of the last row are the VIEWPORT, the POLYLINE and the INSERTs of the three paper
    // space blocks, each INSERT counted once. Group 67 = 0 means model space, so the last LINE is
    // drawn. The first row shows that paper space blocks nobody inserts are not counted.
    const Row rows[] = {
        {"model only", line("1") + insert("PART"), 2, ""},
        {"one paper line",
         line("1") + pairs({{0, "LINE"}, {67, "1"}, {10, "90"}, {20, "0"}, {11, "90"}, {21, "1"}}),
         1, "\nDXF Import: 1 paper space entity not drawn"},
        {"model and paper",
         line("1") + pairs({{0, "VIEWPORT"}, {67, "1"}, {10, "0"}, {20, "0"}}) + paper_polyline +
             insert("*Paper_Space0") + insert("$PAPER_SPACE") + insert("SHEET") + insert("PART") +
             pairs({{0, "LINE"}, {67, "0"}, {10, "3"}, {20, "0"}, {11, "3"}, {21, "1"}}),
         3, "\nDXF Import: 5 paper space entities not drawn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, blocks_doc(blocks, row.entities));
        EXPECT_EQ(r.coords.size(), row.segments);
        for (const auto& seg : r.coords) EXPECT_LT(seg[0], 10.0) << "a paper space segment";
        EXPECT_EQ(r.dxf_messages, row.messages);
    }
}

// A SEQEND that ends a POLYLINE or an INSERT's attributes is no entity ignored; one that ends
// nothing still is. The vertices and SEQEND of a POLYLINE that is not drawn go with it.
TEST(DxfFlatten, SeqendThatEndsASequenceSaysNothing)
{
    // The VERTEX entities and the closing SEQEND are shared by the visible and the hidden
    // polyline, so only the header decides between one segment and none.
    const std::string vertices = pairs(
        {{0, "VERTEX"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {10, "1"}, {20, "0"}, {0, "SEQEND"}});
    struct Row {
        const char* name;
        std::string blocks;
        std::string entities;
        std::size_t segments;
        std::string messages;
    };
    // A closed POLYLINE without vertices gives a message, whereas the closed LWPOLYLINE without
    // vertices above is an error. In the attribute row the ATTRIB is reported but the SEQEND after
    // it is not, and the empty block keeps the segment count at zero.
    const Row rows[] = {
        {"polyline", "", pairs({{0, "POLYLINE"}, {66, "1"}, {70, "0"}}) + vertices, 1, ""},
        {"polyline without vertices", "", pairs({{0, "POLYLINE"}, {70, "1"}, {0, "SEQEND"}}), 0,
         "\nDXF Import zero length POLYLINE Ignored"},
        {"hidden polyline", "", pairs({{0, "POLYLINE"}, {62, "-3"}, {70, "0"}}) + vertices, 0, ""},
        {"insert with attributes", block("B", "0", "0", ""),
         pairs({{0, "INSERT"},
                {66, "1"},
                {2, "B"},
                {10, "0"},
                {20, "0"},
                {0, "ATTRIB"},
                {10, "0"},
                {20, "0"},
                {1, "text"},
                {0, "SEQEND"}}),
         0, "\nDXF Import Ignored: ATTRIB Entity"},
        {"seqend ending nothing", "",
         pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {0, "SEQEND"}}), 1,
         "\nDXF Import Ignored: - SEQEND - Entity"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, blocks_doc(row.blocks, row.entities));
        EXPECT_EQ(r.coords.size(), row.segments);
        // The full text is compared, so an extra message fails the row just as a missing one does.
        EXPECT_EQ(r.dxf_messages, row.messages);
    }
}

}  // namespace
}  // namespace tessik
