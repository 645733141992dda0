// The lowest surface of each tool swept along a move, worked out in closed form (or by the bull
// nose's bracketed Newton steps), against the same lowest point found by brute force: the tool
// set down at a hundred thousand places along the move.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "sim/carve.h"
#include "sim/tool.h"

namespace tessik::sim {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The lowest tool surface over (x, y) among `steps` + 1 evenly spaced tip places.
double sampled_height(const Tool& tool, const float start[3], const float end[3], double x,
                      double y, int steps)
{
    double lowest = kInf;
    for (int k = 0; k <= steps; ++k) {
        const double t = double(k) / steps;
        const double px = start[0] + t * (double(end[0]) - start[0]);
        const double py = start[1] + t * (double(end[1]) - start[1]);
        const double pz = start[2] + t * (double(end[2]) - start[2]);
        const double d = std::hypot(x - px, y - py);
        if (d > tool.radius()) continue;
        lowest = std::min(lowest, pz + tool.profile(d));
    }
    return lowest;
}

TEST(SweptHeight, MatchesTheToolSetDownAlongTheMove)
{
    const char* descriptions[] = {"flat 0.5in",        "ball 0.5in",       "vbit 0.5in 60",
                                  "vbit 0.5in 150",    "vbit 0.5in 20",    "bull 0.5in 0.1in",
                                  "bull 0.5in 0.25in", "bull 0.5in 0.01in"};
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> place(-1.0, 1.0);
    constexpr int kSteps = 50000;
    for (const char* description : descriptions) {
        const Tool tool = parse_tool(description, "in");
        int inside = 0;
        for (int trial = 0; trial < 25; ++trial) {
            float start[3] = {float(place(random)), float(place(random)), float(place(random))};
            float end[3] = {float(place(random)), float(place(random)), float(place(random))};
            // Some moves level, some straight down, some nearly so, some short.
            if (trial % 5 == 1) end[2] = start[2];
            if (trial % 5 == 2) end[0] = start[0], end[1] = start[1];
            if (trial % 5 == 3) end[0] = start[0] + 0.01f, end[1] = start[1];
            if (trial % 5 == 4) end[0] = start[0] + 0.05f, end[2] = start[2] - 1.0f;
            // The largest drop of the tip between two samples bounds how much lower the true
            // lowest point can be than the sampled one.
            const double length = std::hypot(double(end[0]) - start[0], double(end[1]) - start[1],
                                             double(end[2]) - start[2]);
            const double slope_bound =
                tool.shape == ToolShape::vbit ? 1.0 / std::tan(tool.angle * M_PI / 360.0) : 1.0;
            for (int probe = 0; probe < 16; ++probe) {
                const double x =
                    start[0] + (end[0] - start[0]) * (probe / 15.0) + 0.3 * place(random);
                const double y =
                    start[1] + (end[1] - start[1]) * (probe / 15.0) + 0.3 * place(random);
                const double exact = swept_height(tool, start, end, x, y);
                const double sampled = sampled_height(tool, start, end, x, y, kSteps);
                if (std::isinf(sampled)) {
                    // Between samples the tool may reach a little further; never much.
                    if (!std::isinf(exact)) {
                        EXPECT_LT(exact, 10.0) << description;
                    }
                    continue;
                }
                ++inside;
                ASSERT_FALSE(std::isinf(exact)) << description << " at " << x << " " << y;
                // Never above a place the tool truly reaches, and below the sampled lowest by
                // no more than the sampling can miss. A bull nose's corner is steep at its rim,
                // so near the rim the tool may reach lower than any sample does.
                EXPECT_LE(exact, sampled + 1e-9) << description << " at " << x << " " << y;
                const double gap = length / kSteps;
                const double rim = tool.shape == ToolShape::ball   ? tool.radius()
                                   : tool.shape == ToolShape::bull ? tool.corner_radius
                                                                   : 0.0;
                const double miss = gap * (1.0 + slope_bound) + std::sqrt(2.0 * rim * gap);
                EXPECT_GE(exact, sampled - miss - 1e-9) << description << " at " << x << " " << y;
            }
        }
        EXPECT_GT(inside, 150) << description;
    }
}

TEST(SweptHeight, LevelMovesLeaveTheToolsProfileAcross)
{
    // A level move along x at depth -0.25: across the groove, the height is the tool's profile
    // at the side distance, the same all along the move.
    const float start[3] = {0.0f, 0.0f, -0.25f};
    const float end[3] = {2.0f, 0.0f, -0.25f};
    for (const char* description :
         {"flat 0.5in", "ball 0.5in", "vbit 0.5in 90", "bull 0.5in 0.1in"}) {
        const Tool tool = parse_tool(description, "in");
        for (double w = -0.25; w <= 0.25; w += 0.01) {
            for (double x : {0.3, 1.0, 1.7}) {
                EXPECT_NEAR(swept_height(tool, start, end, x, w), -0.25 + tool.profile(w), 1e-12)
                    << description << " at w " << w;
            }
        }
        EXPECT_EQ(swept_height(tool, start, end, 1.0, 0.2501), kInf) << description;
        EXPECT_EQ(swept_height(tool, start, end, -0.2501, 0.0), kInf) << description;
    }
}

}  // namespace
}  // namespace tessik::sim
