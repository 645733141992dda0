/*
 * Tests the STL reader from both ends: good input must give the expected triangles, normals and
 * bounds, and bad input must fail with a message that names the source and the fault. Most inputs
 * are built in memory from Facet lists in binary or ASCII form, then read from a buffer or through
 * a file in a TempDir. Meshes go to expect_mesh_is, which works out the normals it wants from the
 * vertices through vertex_normal. Failing paths go to error_of, which runs the plain and the
 * welded reading and wants one message from both.
 */
#include "stl/stl_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/stl/stl_files.h"

namespace fs = std::filesystem;
using tessik::read_stl;
using tessik::read_stl_buffer;
using tessik::StlError;
using tessik::TriangleMesh;
using namespace tessik::stl_test;

namespace {

// A small model with negative, fractional and large coordinates, and stored normals of every kind
// (unit, zero, negative zero, non-unit, subnormal) that the vertices override.
std::vector<Facet> sample_facets()
{
    // Other tests hang on these values and their order. The bounds test holds their extremes as
    // literals, and the bad-file test patches triangles 2 and 4 by byte offset, so a change here
    // must be carried over there.
    return {
        {{0.0f, 0.0f, 1.0f}, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {{0.0f, 0.0f, 0.0f}, {-1.5f, 2.25f, 3.0f, 4.0f, -5.125f, 6.0f, 7.0f, 8.0f, -9.75f}},
        {{-0.0f, 3.0f, -4.0f}, {1e-3f, 2e5f, -3.3f, 0.1f, 0.2f, 0.3f, 1234.5677f, -0.0f, 7.0f}},
        {{1e-40f, -2.5f, 0.125f}, {10, 20, 30, 10, 20, 31, 11, 20, 30}},
    };
}

// The normal a facet should get: the unit normal of its vertices by the right-hand rule, or the
// stored one for a triangle without area.
std::array<float, 3> vertex_normal(const Facet& f)
{
    // The edges are taken in double because float would fail at both ends of its range. An edge
    // from -3e38 to 3e38 is 6e38 long, beyond the largest float, and two edges of 1e-30 give a
    // product of 1e-60, which a float rounds to zero.
    const auto& v = f.vertices;
    const double a[3] = {double{v[3]} - v[0], double{v[4]} - v[1], double{v[5]} - v[2]};
    const double b[3] = {double{v[6]} - v[0], double{v[7]} - v[1], double{v[8]} - v[2]};
    // Cross product of the edges from the first vertex to the second and the third. Its order sets
    // the sign: edges (1,0,0) and (0,1,0) give (0,0,1), and swapping them gives (0,0,-1).
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The test for zero is exact, so a very thin triangle still gets a normal of its own. A
    // repeated vertex makes an edge zero, or two equal edges whose products cancel. The stored
    // normal is returned as it is, not scaled to unit length.
    if (length == 0.0) return f.normal;
    return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
            static_cast<float>(n[2] / length)};
}

// Vertices must match bit for bit, so a -0.0 has to survive here, unlike in a welded mesh. Normals
// are computed, so they get a tolerance. A failed ASSERT leaves this function but not the calling
// test, which goes on.
void expect_mesh_is(const TriangleMesh& mesh, const std::vector<Facet>& facets)
{
    std::vector<float> vertices;
    std::vector<float> normals;
    for (const Facet& f : facets) {
        const std::array<float, 3> normal = vertex_normal(f);
        normals.insert(normals.end(), normal.begin(), normal.end());
        vertices.insert(vertices.end(), f.vertices.begin(), f.vertices.end());
    }
    // The counts are checked before the arrays, so a lost or extra triangle is reported as such.
    // The size check on the normals further down also keeps the loop from indexing past the end of
    // a shorter array.
    ASSERT_EQ(mesh.triangle_count(), facets.size());
    expect_same_bits(mesh.vertices, vertices);
    ASSERT_EQ(mesh.normals.size(), normals.size());
    for (std::size_t i = 0; i < normals.size(); ++i) {
        // The step between floats just below 1 is about 6e-8, so this allows a difference of one
        // rounding step. A NaN in the mesh fails the comparison too.
        EXPECT_NEAR(mesh.normals[i], normals[i], 1e-7f) << "normal float " << i;
    }
}

// The message of the StlError that reading `path` throws; fails the test if none is thrown, or
// if the welded reading does not fail with the same message.
std::string error_of(const std::string& path)
{
    // Stays empty unless the plain reading throws an StlError. The plain reading therefore has to
    // run first: its text is what the welded reading is measured against.
    std::string message;
    try {
        read_stl(path);
        ADD_FAILURE() << "no error for " << path;
    } catch (const StlError& e) {
        message = e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an StlError: " << e.what();
    }
    try {
        tessik::read_stl_welded(path);
        ADD_FAILURE() << "no error from the welded reading of " << path;
    } catch (const StlError& e) {
        // The right side is a std::string, so this compares the characters and not two pointers.
        // If the plain reading threw nothing, the message is empty and this reports a second
        // failure.
        EXPECT_EQ(e.what(), message) << "the welded reading fails otherwise";
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the welded reading: not an StlError: " << e.what();
    }
    return message;
}

}  // namespace

// Each row is a file that must be refused, with a piece of the message it must give. Rows match on
// a piece, so the wording around it can change without breaking the test.
TEST(StlReader, BadFilesFailWithAMessageNamingTheFileAndLine)
{
    std::string nan_vertex = binary_stl(sample_facets());
    // Triangle 2, vertex 1, y: 84 + 50 (triangle 1) + 12 (normal) + 4 (x).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The copy puts the float down in the machine's byte order, which agrees with the
    // low-byte-first order of put_u32 on a little-endian machine.
    std::memcpy(nan_vertex.data() + 84 + 50 + 12 + 4, &nan, 4);
    std::string inf_vertex = binary_stl(sample_facets());
    const float inf = std::numeric_limits<float>::infinity();
    // Triangle 4, vertex 3, z: 84 + 150 (three triangles) + 12 (normal) + 32 (eight floats) = 278.
    // The four bytes end at 282, and the two attribute bytes bring the file to its 284.
    std::memcpy(inf_vertex.data() + 84 + 3 * 50 + 12 + 32, &inf, 4);

    // A fixed seed gives the same bytes on each run, so a failure on the noise can be repeated.
    std::mt19937 random(7);
    std::string noise(1000, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    // Four triangles make 84 + 4 * 50 = 284 bytes. The rows with 283 and 285 bytes keep a stated
    // count of 4 and so disagree with it by one byte either way.
    const std::string full = binary_stl(sample_facets());
    const std::string facet_head = "solid a\nfacet normal 0 0 1\nouter loop\n";
    struct Row {
        const char* name;
        std::string bytes;
        const char* fragment;  // expected in the message
    };
    const Row rows[] = {
        {"zero bytes", "", "empty"},
        {"short noise", "\x01\x02garbage", "not an STL file"},
        {"noise", noise, "not an STL file"},
        {"binary cut short by one byte", full.substr(0, full.size() - 1), "not an STL file"},
        {"binary with one byte too many", full + "x", "not an STL file"},
        {"binary count larger than the file", binary_stl(sample_facets(), "x", 0xffffffff),
         "4294967295"},
        {"binary NaN vertex", nan_vertex, "triangle 2 "},
        {"binary infinite vertex", inf_vertex, "triangle 4 "},
        {"four vertices",
         facet_head + "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\nendloop\n"
                      "endfacet\nendsolid\n",
         "line 7: a facet has more than three vertices"},
        {"two vertices", facet_head + "vertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid\n",
         "line 6: a facet has 2 vertices"},
        {"bad number", facet_head + "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1.2.3 0\n",
         "line 6: expected a number, found \"1.2.3\""},
        {"decimal comma", facet_head + "vertex 0 1,5 0\n", "line 4: expected a number"},
        {"hex number", facet_head + "vertex 0 0x10 0\n", "line 4: expected a number"},
        {"two signs", facet_head + "vertex 0 +-1 0\n", "line 4: expected a number"},
        {"number too large for a float", facet_head + "vertex 0 1e39 0\n",
         "line 4: number out of range (beyond 3.4e38, the largest float): \"1e39\""},
        {"number too large for a double", facet_head + "vertex 0 -1e400 0\n",
         "line 4: number out of range (beyond 3.4e38, the largest float): \"-1e400\""},
        {"nan vertex", facet_head + "vertex 0 nan 0\n", "line 4: a vertex coordinate is not"},
        {"inf vertex", facet_head + "vertex -inf 0 0\n", "line 4: a vertex coordinate is not"},
        {"missing number", facet_head + "vertex 0 0\nvertex 1 0 0\n", "line 5: expected a number"},
        {"misspelt keyword", "solid a\nfacet normal 0 0 1\nouter lop\n",
         "line 3: expected \"loop\""},
        {"missing endsolid",
         facet_head + "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
                      "endfacet\n",
         "line 9: the file ends inside a solid"},
        {"ends inside a facet", facet_head + "vertex 0 0 0\n", "line 5: the file ends early"},
        {"text after endsolid", "solid a\nendsolid a\nhello\n", "line 3: expected \"solid\""},
        {"very long word as a number", facet_head + "vertex " + std::string(5000, '7') + " 0 0\n",
         "line 4: expected a number, found a very long word"},
        {"binary bytes in a text file", "solid x\n\x01\x02\x03\n", "line 2: expected \"facet\""},
        {"solidworks is not solid", "solidworks part\n", "not an STL file"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same name is used for each row. Opening the stream truncates the file, so no bytes
        // of a longer earlier row remain. The space in the name checks that the message gives the
        // path whole.
        const std::string path = dir.write("bad file.stl", row.bytes);
        const std::string message = error_of(path);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(row.fragment), std::string::npos) << message;
    }
}

TEST(StlReader, MissingFileAndDirectoryFailCleanly)
{
    TempDir dir;
    const std::string missing = (dir.path() / "no such.stl").string();
    EXPECT_NE(error_of(missing).find(missing), std::string::npos);
    // The directory itself is passed as the file to read: it exists, so the complaint must be
    // about its kind and not about a missing file.
    EXPECT_NE(error_of(dir.path().string()).find("not a regular file"), std::string::npos);
}

// Special files and oversized files are refused at once, naming the path and the reason: a FIFO
// without a writer must not block the open, and /dev/zero must not be read until memory runs out.
TEST(StlReader, SpecialAndOversizedFilesAreRefusedWithoutReading)
{
    TempDir dir;
    const std::string fifo = (dir.path() / "pipe.stl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir.path() / "huge.stl").string();
    {
        // The temporary stream is destroyed at the end of this statement, which writes the text
        // out and closes the file. resize_file needs a file that is already there, so the order of
        // the two steps matters.
        std::ofstream(huge) << "solid huge\n";
    }
    // One byte over the limit is the smallest size that must be refused; the file below sits
    // exactly on the limit and must pass the size check.
    fs::resize_file(huge, tessik::kMaxStlFileBytes + 1);  // sparse: no disk space used
    const std::string at_limit = (dir.path() / "at limit.stl").string();
    {
        std::ofstream(at_limit) << "solid at the limit\nnot a facet\n";
    }
    fs::resize_file(at_limit, tessik::kMaxStlFileBytes);
    struct Row {
        const char* name;
        std::string path;
        const char* fragment;
    } rows[] = {
        {"missing", (dir.path() / "no such.stl").string(), "No such file or directory"},
        {"directory", dir.path().string(), "not a regular file (a directory)"},
        {"FIFO without a writer", fifo, "not a regular file"},
        {"endless device", "/dev/zero", "not a regular file"},
        {"over the size limit", huge, "STL file too large (over 1024 MiB)"},
        // Not refused for its size: read, and found wanting on its second line.
        {"at the size limit", at_limit,
         "line 2: expected \"facet\" or \"endsolid\", found \"not\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = error_of(row.path);
        EXPECT_NE(message.find(row.path), std::string::npos) << message;
        EXPECT_NE(message.find(row.fragment), std::string::npos) << message;
    }
}

TEST(StlReader, AsciiVariantsReadTheSameTriangles)
{
    // The stored normal of the second triangle points away from the one its vertices give, about
    // (0.74, 0.67, 0.00), so a reader that kept stored normals would fail on it in these variants.
    const std::vector<Facet> two = {
        {{0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {{0, -1, 0}, {1.5f, -2, 3e2f, 0.25f, 5e-3f, 6, -7, 8, 9}},
    };
    // Neither body contains a line break, so the rows decide where lines end, and one row can put
    // the whole model on a single line.
    const std::string body1 =
        "facet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet";
    // Spells numbers of the second triangle in other ways: .25 without a leading digit, 5E-3 with
    // a capital E, +6 with a plus sign. The vertices are compared by bits, so the spelling must
    // not change the float.
    const std::string body2 =
        "facet normal 0 -1 0 outer loop vertex 1.5 -2 3e2 vertex .25 5E-3 +6 vertex -7 8 9 "
        "endloop endfacet";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The variants must all give the two triangles in this order, also when they come from two
    // solid blocks or have empty solids around them. On a single line the solid's name has no line
    // end to close it, so the word "facet" must end it.
    const Row rows[] = {
        {"as written by most exporters", ascii_stl(two)},
        {"all on one line", "solid one line " + body1 + " " + body2 + " endsolid one line"},
        {"upper and mixed case keywords",
         "SOLID X\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVeRtEx 1 0 0\nvertex 0 1 0\n"
         "ENDLOOP\nENDFACET\nFacet Normal 0 -1 0 Outer Loop Vertex 1.5 -2 3e2 Vertex .25 5E-3 +6 "
         "Vertex -7 8 9 EndLoop EndFacet\nENDSOLID X\n"},
        {"CRLF line ends and tabs",
         "solid\r\n\tfacet\tnormal 0 0 1\r\n\t\touter loop\r\n vertex 0 0 0\r\nvertex 1 0 0\r\n"
         "vertex 0 1 0\r\nendloop\r\nendfacet\r\n" +
             body2 + "\r\nendsolid\r\n"},
        {"CR line ends, no final line end", "solid a\r" + body1 + "\r" + body2 + "\rendsolid"},
        {"two solid blocks",
         "solid a\n" + body1 + "\nendsolid a\nsolid b\n" + body2 + "\nendsolid b\n"},
        {"empty solids between", "solid e\nendsolid e\nsolid a\n" + body1 +
                                     "\nendsolid\n"
                                     "solid\nendsolid\nsolid b\n" +
                                     body2 + "\nendsolid b\n\n\n"},
        {"leading white space, byte order mark",
         "\xEF\xBB\xBF  \n solid spaced name \n" + body1 + "\n" + body2 + "\nendsolid\n"},
        {"long solid name", "solid " + std::string(3000, 'n') + " more\n" + body1 + "\n" + body2 +
                                "\nendsolid " + std::string(3000, 'n') + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Catching inside the loop turns a refused variant into one failure under its row's name,
        // and the remaining rows still run.
        try {
            const TriangleMesh mesh = read_stl_buffer(row.bytes, "buffer");
            expect_mesh_is(mesh, two);
        } catch (const StlError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(StlReader, BinaryHeaderStartingWithSolidIsStillBinary)
{
    // The size matches the count, so the header's "solid" does not make it ASCII.
    const std::vector<Facet> facets = sample_facets();
    // binary_stl pads the header to 80 bytes, so the third one even carries a line break and a
    // "facet normal" where an ASCII file would have them. Looking past the first word for a second
    // keyword would still be fooled.
    for (const char* header : {"solid trap", "SOLID", "  solid x\nfacet normal"}) {
        SCOPED_TRACE(header);
        expect_mesh_is(read_stl_buffer(binary_stl(facets, header), "trap"), facets);
    }
    // A count of zero makes a file of exactly 84 bytes, which is a valid empty mesh and not an
    // error. Its bounds have no vertex to come from and must be zero.
    const TriangleMesh empty = read_stl_buffer(binary_stl({}, "solid empty"), "empty");
    EXPECT_EQ(empty.triangle_count(), 0u);
    EXPECT_EQ(empty.min, (std::array<float, 3>{0, 0, 0}));
}

TEST(StlReader, AsciiAndBinaryOfOneModelAgree)
{
    // No tolerance is needed between the two forms: the ASCII writer prints digits that read back
    // as the same float, and it writes -0.0 as "-0", so its sign must survive as well.
    const std::vector<Facet> facets = sample_facets();
    TempDir dir;
    const TriangleMesh binary = read_stl(dir.write("model.stl", binary_stl(facets)));
    const TriangleMesh ascii = read_stl(dir.write("model_ascii.stl", ascii_stl(facets)));
    expect_mesh_is(binary, facets);
    expect_mesh_is(ascii, facets);
    EXPECT_EQ(binary.min, ascii.min);
    EXPECT_EQ(binary.max, ascii.max);
}

TEST(StlReader, BoundsCoverAllVertices)
{
    const TriangleMesh mesh = read_stl_buffer(binary_stl(sample_facets()), "bounds");
    // The three minima come from the second triangle, the x and y maxima from the third, and the z
    // maximum of 31 from the fourth, so stopping early or mixing up the axes shows.
    EXPECT_EQ(mesh.min, (std::array<float, 3>{-1.5f, -5.125f, -9.75f}));
    EXPECT_EQ(mesh.max, (std::array<float, 3>{1234.5677f, 2e5f, 31.0f}));
    // All vertices on the negative side: the bounds must not stick to zero.
    const std::vector<Facet> negative = {{{0, 0, 1}, {-3, -4, -5, -6, -7, -8, -3, -9, -5}}};
    const TriangleMesh neg = read_stl_buffer(ascii_stl(negative), "negative");
    // Each bound comes from a different mix of vertices: x from -3, -6, -3, y from -4, -7, -9 and
    // z from -5, -8, -5. A maximum that started from zero would stay at 0 here.
    EXPECT_EQ(neg.min, (std::array<float, 3>{-6, -9, -8}));
    EXPECT_EQ(neg.max, (std::array<float, 3>{-3, -4, -5}));
}

TEST(StlReader, NonFiniteNormalsBecomeZeroAndTinyNumbersUnderflow)
{
    // Degenerate facets (the only ones whose stored normal is kept) are sometimes written with a
    // NaN normal; the view treats a zero normal as "no normal", so both forms read it as zero.
    std::vector<Facet> facets = {
        {{std::numeric_limits<float>::quiet_NaN(), 1, 0}, {0, 0, 0, 1, 0, 0, 2, 0, 0}}};
    const TriangleMesh binary = read_stl_buffer(binary_stl(facets), "nan normal");
    // The first triangle is flat only once 1e-60 has become a float zero. Taken as a double, it
    // would give the normal (0,-1,0) instead of the stored one, so this also checks that normals
    // are computed from the vertices as the mesh holds them.
    const TriangleMesh ascii = read_stl_buffer(
        "solid\nfacet normal -nan 1 0 outer loop vertex 0 0 0 vertex 1 0 0 vertex 2 0 1e-60 "
        "endloop endfacet\nfacet normal 1 inf 0 outer loop vertex 0 0 0 vertex 1 0 0 vertex "
        "2 0 -1e-400 endloop endfacet endsolid",
        "nan normal");
    // One bad component clears the whole normal: (NaN, 1, 0) becomes (0, 0, 0) and not (0, 1, 0).
    // The comparison is by bits, so the zeros must be positive.
    expect_same_bits(binary.normals, {0, 0, 0});
    expect_same_bits(ascii.normals, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ascii.vertices[8], 0.0f);
    // Index 17 is the last z of the second triangle, 9 + 8. -1e-400 is too small even for a
    // double, and must come out as a zero that keeps its minus sign. The check on index 8 above
    // accepts a zero of either sign.
    EXPECT_TRUE(std::signbit(ascii.vertices[17]));
}

TEST(StlReader, NormalsComeFromTheVerticesByTheRightHandRule)
{
    // One over the square root of two. In the tilted row the edges (1,0,1) and (0,1,0) have the
    // cross product (-1,0,1), of length 1.414, which gives (-h, 0, h).
    const float h = 0.70710678f;
    struct Row {
        const char* name;
        Facet facet;
        std::array<float, 3> normal;
    } rows[] = {
        {"counter-clockwise, zero stored", {{0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {0, 0, 1}},
        {"clockwise, stored normal disagrees",
         {{0, 0, 1}, {0, 0, 0, 0, 1, 0, 1, 0, 0}},
         {0, 0, -1}},
        {"tilted, stored normal of length 7", {{0, 0, 7}, {0, 0, 0, 1, 0, 1, 0, 1, 0}}, {-h, 0, h}},
        {"far from the origin",
         {{1, 0, 0}, {1e6f, 1e6f, 5, 1e6f + 2, 1e6f, 5, 1e6f, 1e6f + 2, 5}},
         {0, 0, 1}},
        {"tiny", {{0, 0, 0}, {0, 0, 0, 0, 1e-30f, 0, 0, 0, 1e-30f}}, {1, 0, 0}},
        {"huge, its sides beyond the float range",
         {{0, 0, 0}, {-3e38f, 0, 0, 3e38f, 0, 0, 0, 0, 3e38f}},
         {0, -1, 0}},
        {"repeated vertex keeps the stored normal",
         {{0, 2, 0}, {1, 1, 1, 1, 1, 1, 5, 0, 0}},
         {0, 2, 0}},
        {"collinear keeps the stored normal", {{0, 0, 0}, {0, 0, 0, 1, 1, 1, 2, 2, 2}}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both forms must give the same normal, so the rule is checked for binary and ASCII input
        // from one row.
        for (const std::string& bytes : {binary_stl({row.facet}), ascii_stl({row.facet})}) {
            const TriangleMesh mesh = read_stl_buffer(bytes, "normals");
            ASSERT_EQ(mesh.normals.size(), 3u);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(mesh.normals[k], row.normal[k], 1e-7f) << k;
        }
    }
}

// Many exporters write every normal as zero; such a file must read like its twin with correct
// normals, not as a mesh without normals.
TEST(StlReader, ZeroNormalsReadLikeCorrectOnes)
{
    const fs::path dir = TESSIK_STL_DATA_DIR;
    const TriangleMesh correct = read_stl((dir / "cube_normals.stl").string());
    const TriangleMesh zero = read_stl((dir / "cube_zero_normals.stl").string());
    // Without a known count, two meshes that both came out empty would pass the comparisons below.
    ASSERT_EQ(correct.triangle_count(), 12u);
    expect_same_bits(zero.vertices, correct.vertices);
    expect_same_bits(zero.normals, correct.normals);
}

TEST(StlReader, WordsAndLinesAcrossReadChunks)
{
    // Several megabytes with ragged padding, so the reader's chunk ends fall inside numbers,
    // keywords and CRLF pairs; then a fault whose line number must still be right.
    std::mt19937 random(11);
    // The standard fixes the numbers of the generator but not how this distribution turns them
    // into floats, so coordinates may differ between libraries. The test compares only with the
    // values drawn in the same run.
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::vector<Facet> facets(20000);
    std::string bytes = "solid big\r\n";
    std::size_t line = 1;
    for (Facet& f : facets) {
        for (float& v : f.normal) v = coordinate(random);
        for (float& v : f.vertices) v = coordinate(random);
        // 0 to 12 spaces, drawn anew for each facet and used several times in it, so that words do
        // not fall at regular offsets.
        const std::string pad(random() % 13, ' ');
        bytes += pad + "facet normal " + text(f.normal[0]) + pad + " " + text(f.normal[1]) + " " +
                 text(f.normal[2]) + "\r\n" + pad + "outer loop\r\n";
        for (int v = 0; v < 3; ++v) {
            bytes += pad + "vertex " + text(f.vertices[3 * v]) + " " + text(f.vertices[3 * v + 1]) +
                     "\t" + text(f.vertices[3 * v + 2]) + "\r\n";
        }
        bytes += "endloop\r\nendfacet\r\n";
        // One facet line, one outer loop, three vertices, endloop and endfacet. A CRLF pair counts
        // as one line end, so after 20,000 facets the count is 140,001.
        line += 7;
    }
    // Keeps the test honest: if the facets were cut down, the text might fit in too few chunks to
    // split words and line ends.
    ASSERT_GT(bytes.size(), 3u << 20);
    TempDir dir;
    expect_mesh_is(read_stl(dir.write("big.stl", bytes + "endsolid big\r\n")), facets);
    // Here the text stops right after the solid's name, without a line end, so the last word is
    // closed by the end of the data.
    expect_mesh_is(read_stl_buffer(bytes + "endsolid big", "big"), facets);

    const std::string bad = bytes + "facet normal 0 0 1\r\nouter loop\r\nvertex 1 2 x\r\n";
    const std::string message = error_of(dir.write("bad.stl", bad));
    // The bad vertex is the third line after the counted ones: 140,001 + 3 = 140,004.
    EXPECT_NE(message.find("line " + std::to_string(line + 3) + ":"), std::string::npos) << message;
}

TEST(StlReader, EveryTruncatedPrefixGivesTheWholeMeshOrAnError)
{
    const std::vector<Facet> facets = sample_facets();
    // The binary file starts with "solid", so its shorter prefixes look like text and do not match
    // their count. They must fail in either case, down to the last missing byte.
    for (const std::string& file : {binary_stl(facets, "solid trap"), ascii_stl(facets)}) {
        for (std::size_t length = 0; length <= file.size(); ++length) {
            const std::string prefix = file.substr(0, length);
            // Stays empty when the plain reading gives a mesh, and so records for the welded
            // reading below which outcome to expect.
            std::string message;
            try {
                const TriangleMesh mesh = read_stl_buffer(prefix, "prefix");
                // Only the whole file, or an ASCII file cut inside its final "endsolid" name.
                EXPECT_TRUE(length == file.size() || prefix.find("endsolid") != std::string::npos)
                    << "a mesh from " << length << " of " << file.size() << " bytes";
                // A cut in the name after "endsolid" loses no triangle, so the full set is wanted
                // even from a shortened file.
                expect_mesh_is(mesh, facets);
            } catch (const StlError& e) {
                message = e.what();
                EXPECT_NE(message.find("prefix"), std::string::npos);
            }
            // The welded reading ends the same way.
            try {
                const tessik::WeldedMesh welded = tessik::read_stl_welded_buffer(prefix, "prefix");
                // Fails if the welded reading accepts what the plain one refused. The opposite
                // case lands in the handler below, where a real message is compared with an empty
                // one.
                EXPECT_EQ(message, "") << "welded from " << length << " bytes";
                expect_welded_from(welded, read_stl_buffer(prefix, "prefix").vertices);
            } catch (const StlError& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
    }
}

TEST(StlReaderCorpus, SamplesFromOtherProgramsLoadOrFailCleanly)
{
    const fs::path dir = fs::path(TESSIK_CORPUS_DIR) / "stl";
    // Checked first, so that a missing set of samples is reported as such and not as a reader
    // error.
    ASSERT_TRUE(fs::exists(dir / "Spider_binary.stl"))
        << "sample file missing: " << dir / "Spider_binary.stl";
    const std::string empty = (dir / "empty.stl").string();
    EXPECT_NE(error_of(empty).find(empty), std::string::npos);

    const TriangleMesh max_export = read_stl((dir / "3DSMaxExport.STL").string());
    EXPECT_EQ(max_export.triangle_count(), 2000u);
    const TriangleMesh trap = read_stl((dir / "import_bin_solid.stl").string());
    // Works back from a file of 2384 bytes: less 84 for header and count leaves 2300, at 50 bytes
    // each 46 triangles.
    EXPECT_EQ(trap.triangle_count(), (2384u - 84u) / 50u);

    // The same model written by one program in both forms: the ASCII numbers have fewer digits
    // than a float, so they agree within the precision of the printed values.
    const TriangleMesh binary = read_stl((dir / "Spider_binary.stl").string());
    const TriangleMesh ascii = read_stl((dir / "Spider_ascii.stl").string());
    ASSERT_EQ(binary.triangle_count(), ascii.triangle_count());
    ASSERT_GT(binary.triangle_count(), 0u);
    for (std::size_t i = 0; i < binary.vertices.size(); ++i) {
        // The tolerance grows with the value, as printed digits are relative: 1e-4 near zero,
        // about 0.1 at 1000. ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_NEAR(binary.vertices[i], ascii.vertices[i],
                    1e-4f * (1 + std::fabs(binary.vertices[i])))
            << "vertex float " << i;
    }
    for (std::size_t i = 0; i < binary.normals.size(); ++i) {
        // Components of a unit normal do not exceed 1, so a fixed tolerance is enough here.
        ASSERT_NEAR(binary.normals[i], ascii.normals[i], 1e-4f) << "normal float " << i;
    }
    for (int k = 0; k < 3; ++k) {
        // The bounds are held to a fixed 1e-4, tighter than the vertices they come from.
        EXPECT_NEAR(binary.min[k], ascii.min[k], 1e-4f);
        EXPECT_NEAR(binary.max[k], ascii.max[k], 1e-4f);
    }
}
