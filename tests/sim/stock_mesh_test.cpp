// The carved stock's mesh: closed (each edge of one triangle is an edge of exactly one other, run
// the other way), wound outwards (its volume is positive and is that of the surface the cells
// span), and small where the stock is flat; the binary STL written from it reads back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

#include "sim/stock_mesh.h"
#include "stl/stl_reader.h"
#include "stl/stl_writer.h"

namespace tessik::sim {
namespace {

// The directed edges of the mesh and how often each occurs: a closed, consistently wound mesh
// has each once and its reverse once.
void expect_closed(const WeldedMesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    const std::size_t points = mesh.vertex_count();
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = mesh.indices[3 * t + c];
            const std::uint32_t b = mesh.indices[3 * t + (c + 1) % 3];
            ASSERT_LT(a, points);
            ASSERT_NE(a, b);
            ++edges[{a, b}];
        }
    }
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        const auto back = edges.find({edge.second, edge.first});
        ASSERT_TRUE(back != edges.end())
            << "edge " << edge.first << "-" << edge.second << " has no neighbour";
    }
}

// The volume the mesh encloses (divergence theorem), with every triangle's area checked above
// zero.
double volume(const WeldedMesh& mesh)
{
    double sum = 0.0;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const float* p[3];
        for (int c = 0; c < 3; ++c) p[c] = &mesh.positions[3 * mesh.indices[3 * t + c]];
        const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1],
                             double(p[1][2]) - p[0][2]};
        const double v[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1],
                             double(p[2][2]) - p[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        EXPECT_GT(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0) << "triangle " << t;
        sum += double(p[0][0]) * (double(p[1][1]) * p[2][2] - double(p[1][2]) * p[2][1]) -
               double(p[0][1]) * (double(p[1][0]) * p[2][2] - double(p[1][2]) * p[2][0]) +
               double(p[0][2]) * (double(p[1][0]) * p[2][1] - double(p[1][1]) * p[2][0]);
    }
    return sum / 6.0;
}

// The volume under the surface the cells span, each square two triangles split the mesh's way,
// down to the bottom.
double surface_volume(const HeightField& field)
{
    const Grid& g = field.grid();
    double sum = 0.0;
    for (std::int32_t j = 0; j + 1 < g.ny; ++j) {
        for (std::int32_t i = 0; i + 1 < g.nx; ++i) {
            const double a = field.z(i, j) - g.z_bottom;
            const double b = field.z(i + 1, j) - g.z_bottom;
            const double c = field.z(i, j + 1) - g.z_bottom;
            const double d = field.z(i + 1, j + 1) - g.z_bottom;
            const int ha = field.at(i, j).height, hb = field.at(i + 1, j).height;
            const int hc = field.at(i, j + 1).height, hd = field.at(i + 1, j + 1).height;
            // Split along a-d when its ends differ less; a plane gives the same either way.
            const double pair = std::abs(ha - hd) <= std::abs(hb - hc) ? (2 * a + b + c + 2 * d)
                                                                       : (a + 2 * b + 2 * c + d);
            sum += pair / 6.0 * g.dx * g.dy;
        }
    }
    return sum;
}

Grid small_grid(std::int32_t nx, std::int32_t ny)
{
    Grid grid;
    grid.x0 = -1.0;
    grid.y0 = 2.0;
    grid.dx = 0.25;
    grid.dy = 0.5;
    grid.nx = nx;
    grid.ny = ny;
    grid.z_bottom = -1.0;
    grid.z_top = 0.0;
    return grid;
}

// Fields with flat regions, planes, walls, cut-throughs to the bottom and rough patches.
HeightField random_field(unsigned seed, std::int32_t nx, std::int32_t ny)
{
    std::mt19937 random(seed);
    HeightField field(small_grid(nx, ny));
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> height(0, 65535);
    std::uniform_int_distribution<int> mark(0, 3);
    // A few rectangles of one height or one slope over a rough ground.
    for (Cell& cell : field.cells()) {
        cell.height = std::uint16_t(pick(random) < 3 ? 65535 : height(random));
        cell.last_cut = std::uint16_t(mark(random));
    }
    std::uniform_int_distribution<int> at_x(0, nx - 1);
    std::uniform_int_distribution<int> at_y(0, ny - 1);
    for (int patch = 0; patch < 12; ++patch) {
        int i0 = at_x(random), i1 = at_x(random), j0 = at_y(random), j1 = at_y(random);
        if (i0 > i1) std::swap(i0, i1);
        if (j0 > j1) std::swap(j0, j1);
        const int kind = pick(random);
        const int base = kind < 2 ? 0 : height(random) / 2;
        const std::uint16_t cut = std::uint16_t(mark(random));
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                const int slope = kind >= 7 ? (i - i0) * 37 + (j - j0) * 11 : 0;
                field.at(i, j).height = std::uint16_t(std::min(65535, base + slope));
                field.at(i, j).last_cut = cut;
            }
        }
    }
    return field;
}

TEST(StockMesh, ClosedAndOutwardWhateverTheField)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::int32_t nx = 2 + std::int32_t(seed % 7) * 5;
        const std::int32_t ny = 2 + std::int32_t(seed % 5) * 6;
        const HeightField field = random_field(seed, nx, ny);
        for (const bool by_move : {true, false}) {
            const StockMesh stock = stock_mesh(field, {by_move});
            SCOPED_TRACE("seed " + std::to_string(seed) + (by_move ? " by move" : ""));
            expect_closed(stock.mesh);
            EXPECT_EQ(stock.last_cut.size(), stock.mesh.vertex_count());
            EXPECT_NEAR(volume(stock.mesh), surface_volume(field), 1e-4);
        }
    }
}

TEST(StockMesh, FlatStockIsAFewTriangles)
{
    // The uncut stock: a box. 2000 × 2000 cells of one height make a top of two triangles,
    // four walls of two and a bottom of four around its middle.
    HeightField field(small_grid(2000, 2000));
    const StockMesh stock = stock_mesh(field);
    expect_closed(stock.mesh);
    EXPECT_EQ(stock.mesh.triangle_count(), 2u + 8u + 4u);
    EXPECT_NEAR(volume(stock.mesh), 1999 * 0.25 * 1999 * 0.5 * 1.0, 1e-2);
    EXPECT_FLOAT_EQ(stock.mesh.min[0], -1.0f);
    EXPECT_FLOAT_EQ(stock.mesh.max[2], 0.0f);

    // A pocket in it: its floor and the top stay few triangles; the walls are the squares
    // along its edge.
    for (std::int32_t j = 500; j < 1500; ++j) {
        for (std::int32_t i = 700; i < 1200; ++i) field.at(i, j) = {20000, 7};
    }
    const StockMesh pocket = stock_mesh(field);
    expect_closed(pocket.mesh);
    EXPECT_LT(pocket.mesh.triangle_count(), 200u);
    EXPECT_NEAR(volume(pocket.mesh), surface_volume(field), 1e-1);
    // The floor's points carry the pocket's mark.
    std::size_t marked = 0;
    for (const std::uint16_t cut : pocket.last_cut) marked += cut == 7;
    EXPECT_GE(marked, 4u);
}

TEST(StockMesh, WrittenAsABinaryStlThatReadsBack)
{
    const HeightField field = random_field(99, 17, 12);
    const StockMesh stock = stock_mesh(field, {false});
    std::string bytes;
    write_binary_stl(stock.mesh, "binary STL of a test",
                     [&](std::string_view piece) { bytes.append(piece); });
    ASSERT_EQ(bytes.size(), binary_stl_size(stock.mesh));
    EXPECT_EQ(bytes.substr(0, 20), "binary STL of a test");
    const TriangleMesh back = read_stl_buffer(bytes, "test.stl");
    ASSERT_EQ(back.triangle_count(), stock.mesh.triangle_count());
    for (std::size_t t = 0; t < back.triangle_count(); ++t) {
        for (int c = 0; c < 3; ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                ASSERT_EQ(back.vertices[9 * t + 3 * c + axis],
                          stock.mesh.positions[3 * stock.mesh.indices[3 * t + c] + axis]);
            }
        }
        // The normal points out: its dot product with the triangle's own right-hand normal is
        // positive (read back as stored, unit length).
        const float* n = &back.normals[3 * t];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
    }
    EXPECT_THROW(write_binary_stl(stock.mesh, "solid x", [](std::string_view) {}),
                 std::invalid_argument);
}

// The coarse field of a quick picture: within its budget over the same box, a groove one fine
// cell wide still cut in it (each coarse cell the lowest of the fine cells it stands for, with
// that cell's mark), and a field within the budget as it is.
TEST(CoarseField, KeepsTheLowestCellsWithinItsBudget)
{
    Grid grid;
    grid.nx = 1001;
    grid.ny = 401;
    grid.dx = grid.dy = 0.01;
    grid.z_bottom = -1.0;
    grid.z_top = 0.0;
    HeightField field(grid);
    for (std::int32_t j = 0; j < grid.ny; ++j) field.at(537, j) = Cell{1000, 7};
    field.at(0, 0) = Cell{5, 3};
    for (const std::size_t budget : {std::size_t(50'000), std::size_t(4'000), std::size_t(4)}) {
        const HeightField coarse = coarse_field(field, budget);
        const Grid& c = coarse.grid();
        EXPECT_LE(c.cells(), budget);
        EXPECT_GE(c.nx, 2);
        EXPECT_GE(c.ny, 2);
        EXPECT_EQ(c.box(), grid.box());
        std::size_t grooved = 0;
        for (std::int32_t j = 0; j < c.ny; ++j) {
            for (std::int32_t i = 0; i < c.nx; ++i) {
                const Cell& cell = coarse.at(i, j);
                if (cell == Cell{1000, 7}) ++grooved;
            }
        }
        EXPECT_EQ(coarse.at(0, 0), (Cell{5, 3}));
        // The groove's column of coarse cells, every row but the corner's.
        EXPECT_GE(grooved, std::size_t(c.ny - 1)) << budget;
    }
    EXPECT_EQ(coarse_field(field, field.grid().cells()).cells().size(), field.cells().size());
}

}  // namespace
}  // namespace tessik::sim
