// Delivering the segments, and writing them out as a DXF drawing of LINE entities.

#include "dxf/dxf_class.h"

#include <algorithm>
#include <charconv>

namespace tessik {
namespace {

// Shift toward the origin: the smallest x and y, each starting from 99999 (not from the
// largest real), are subtracted from every point.
DxfSegmentList shifted(const DxfSegmentList& rows, bool new_origin) {
    if (!new_origin) return rows;
    double xmin = 99999.0, ymin = 99999.0;
    for (const auto& r : rows) {
        xmin = std::min({xmin, r[0], r[2]});
        ymin = std::min({ymin, r[1], r[3]});
    }
    DxfSegmentList out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back({r[0] - xmin, r[1] - ymin, r[2] - xmin, r[3] - ymin});
    return out;
}

// Fixed notation with exactly four decimals: 1.5 gives "1.5000", -0.25 gives "-0.2500".
std::string fixed4(double v) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, res.ptr);
}

constexpr const char* kHead[] = {
    "999", "DXF created by dxf library <by Tessik, https://tessik.example/>",
    "0", "SECTION", "2", "HEADER", "0", "ENDSEC",
    "0", "SECTION", "2", "TABLES",
    "0", "TABLE", "2", "LTYPE", "70", "1",
    "0", "LTYPE", "2", "CONTINUOUS", "70", "64", "3", "Solid line", "72", "65", "73", "0",
    "40", "0.000000",
    "0", "ENDTAB",
    "0", "TABLE", "2", "LAYER", "70", "6",
    "0", "LAYER", "2", "1", "70", "64", "62", "7", "6", "CONTINUOUS",
    "0", "LAYER", "2", "2", "70", "64", "62", "7", "6", "CONTINUOUS",
    "0", "ENDTAB",
    "0", "TABLE", "2", "STYLE", "70", "0", "0", "ENDTAB",
    "0", "ENDSEC",
    "0", "SECTION", "2", "BLOCKS", "0", "ENDSEC",
    "0", "SECTION", "2", "ENTITIES",
};

}  // namespace

DxfSegmentList DXF_CLASS::DXF_COORDS_GET(bool new_origin) const {
    return shifted(coords, new_origin);
}

DxfSegmentList DXF_CLASS::DXF_COORDS_GET_TYPE(bool engrave, bool new_origin) const {
    return shifted(engrave ? eng_coords : cut_coords, new_origin);
}

std::vector<std::string> DXF_CLASS::WriteDXF(bool close_loops) const {
    if (close_loops) {
        throw DxfError("WriteDXF: closing loops is not supported; write with close_loops off.");
    }
    std::vector<std::string> lines(std::begin(kHead), std::end(kHead));
    lines.reserve(lines.size() + 24 * coords.size() + 4);
    for (const auto& r : coords) {
        const std::string x1 = fixed4(r[0]), y1 = fixed4(r[1]);
        const std::string x2 = fixed4(r[2]), y2 = fixed4(r[3]);
        for (const char* s : {"  0", "LINE", "  5", "30", "100", "AcDbEntity", "  8", "1", " 62",
                              "150", "100", "AcDbLine", " 10"}) {
            lines.emplace_back(s);
        }
        lines.push_back(x1);
        lines.emplace_back(" 20");
        lines.push_back(y1);
        lines.emplace_back(" 30");
        lines.emplace_back("0.0000");
        lines.emplace_back(" 11");
        lines.push_back(x2);
        lines.emplace_back(" 21");
        lines.push_back(y2);
        lines.emplace_back(" 31");
        lines.emplace_back("0.0000");
    }
    for (const char* s : {"  0", "ENDSEC", "0", "EOF"}) lines.emplace_back(s);
    return lines;
}

}  // namespace tessik
