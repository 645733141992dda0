// load_design's progress hook on generated files of a few MiB: what it is told, and a stop asked
// part-way, for programs, drawings (with and without a unit) and meshes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/load_design.h"
#include "tests/model/model_test_support.h"

namespace tessik {
namespace {

using model_test::TempFolder;

// About 4 MiB of feed moves, each line a new place.
std::string big_program()
{
    std::string text = "G20 G90\nG0 X0 Y0 Z0\nG1 F10\n";
    for (int i = 0; i < 200'000; ++i) {
        text += "G1 X" + std::to_string(i % 1000) + ".25 Y" + std::to_string(i / 1000) + ".5\n";
    }
    return text;
}

// About 4 MiB of LINE entities, each one a polyline of its own; $INSUNITS 0 names no unit.
std::string big_drawing(int insunits)
{
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + std::to_string(insunits) +
                       "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 60'000; ++i) {
        const std::string y = std::to_string(i);
        text += "0\nLINE\n8\n0\n10\n0.0\n20\n" + y + ".0\n11\n5.0\n21\n" + y + ".0\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// About 5 MiB of binary STL: 100 000 small triangles along x.
std::string big_mesh()
{
    constexpr std::uint32_t count = 100'000;
    std::string bytes(80, ' ');
    const auto put = [&bytes](const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
    };
    put(&count, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        const float values[12] = {0, 0, 1, x, 0, 0, x + 1, 0, 0, x, 1, 0};
        put(values, sizeof values);
        bytes.append(2, '\0');
    }
    return bytes;
}

struct Told {
    std::uint64_t done;
    std::uint64_t total;
};

struct ProgressCase {
    const char* name;
    const char* file;
    std::string content;
};

std::vector<ProgressCase> progress_cases()
{
    return {
        {"program", "big.ngc", big_program()},
        {"drawing naming its unit", "big.dxf", big_drawing(1)},
        {"drawing without a unit (two passes)", "unitless.dxf", big_drawing(0)},
        {"mesh", "big.stl", big_mesh()},
    };
}

LoadOptions options_telling(std::vector<Told>& told, int stop_at_percent = 101)
{
    LoadOptions options;
    options.dxf_units = "Inches";
    options.progress = [&told, stop_at_percent](std::uint64_t done, std::uint64_t total) {
        told.push_back({done, total});
        return done * 100 < total * static_cast<std::uint64_t>(stop_at_percent);
    };
    return options;
}

TEST(LoadProgress, ClimbsToTheTotalWithoutChangingTheResult)
{
    TempFolder folder;
    for (const ProgressCase& c : progress_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.file, c.content);
        LoadOptions plain;
        plain.dxf_units = "Inches";
        const LoadedDesign expected = load_design(path, plain);
        ASSERT_EQ(expected.end, ReadEnd::complete);

        std::vector<Told> told;
        const LoadedDesign design = load_design(path, options_telling(told));
        EXPECT_EQ(design.end, ReadEnd::complete);
        EXPECT_FALSE(design.failure);
        EXPECT_EQ(design.ecoords.size(), expected.ecoords.size());
        EXPECT_EQ(design.segments, expected.segments);
        EXPECT_EQ(design.triangles, expected.triangles);

        // Told more than once, per chunk rather than per line, never going back, ending at the
        // total: the file's size.
        ASSERT_GE(told.size(), 3u);
        EXPECT_LT(told.size(), 200u);
        for (std::size_t k = 0; k < told.size(); ++k) {
            EXPECT_EQ(told[k].total, c.content.size());
            EXPECT_LE(told[k].done, told[k].total);
            if (k > 0) {
                EXPECT_GE(told[k].done, told[k - 1].done) << "call " << k;
            }
        }
        EXPECT_EQ(told.back().done, told.back().total);
    }
}

TEST(LoadProgress, StopEndsTheReadCancelledWithoutFailure)
{
    TempFolder folder;
    for (const ProgressCase& c : progress_cases()) {
        const std::string path = folder.write(c.file, c.content);
        LoadOptions plain;
        plain.dxf_units = "Inches";
        // What a whole read draws: the segments of a program or drawing, a mesh's triangles.
        const auto drawn = [](const LoadedDesign& design) {
            return design.segments + design.triangles;
        };
        const std::size_t all_drawn = drawn(load_design(path, plain));
        for (const int stop_at : {0, 50}) {
            SCOPED_TRACE(std::string(c.name) + ", stop at " + std::to_string(stop_at) + " %");
            std::vector<Told> told;
            const LoadedDesign design = load_design(path, options_telling(told, stop_at));
            EXPECT_EQ(design.end, ReadEnd::cancelled);
            EXPECT_FALSE(design.failure);
            // The first call that answered false was the last one.
            ASSERT_FALSE(told.empty());
            EXPECT_GE(told.back().done * 100, told.back().total * std::uint64_t(stop_at));
            for (std::size_t k = 0; k + 1 < told.size(); ++k) {
                EXPECT_LT(told[k].done * 100, told[k].total * std::uint64_t(stop_at));
            }
            // Only part of the file was drawn (nothing of a mesh, which is read whole or not).
            EXPECT_LT(drawn(design), all_drawn);
            if (design.kind == DesignKind::stl) {
                EXPECT_TRUE(design.mesh.positions.empty());
            }
        }
    }
}

}  // namespace
}  // namespace tessik
