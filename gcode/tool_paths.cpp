// Path extraction: the linear moves of a record list as chains of points for the view.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"

namespace tessik {

PathPointList G_Code_Reader::generate_tool_paths(const GCodeRecordList& side, bool) const
{
    PathPointList rows;
    // Each chain has one row more than its moves; most programs have long chains.
    rows.reserve(side.size() + side.size() / 8);
    advise_huge_pages(rows.data(), rows.capacity() * sizeof(PathPoint));
    double lx = -99999.0;
    double ly = -99999.0;
    double lz = -99999.0;
    std::int32_t loop = 1;
    for (const auto& record : side) {
        const auto* move = std::get_if<LinearMove>(&record);
        if (move == nullptr) continue;
        const double x1 = move->start.x.number();
        const double y1 = move->start.y.number();
        const double z1 = move->start.z.number();
        const double x2 = move->end.x.number();
        const double y2 = move->end.y.number();
        const double z2 = move->end.z.number();
        // Exact comparison: a chain goes on only where a move starts exactly where the last
        // one ended.
        if (x1 != lx || y1 != ly || z1 != lz) {
            ++loop;
            rows.push_back({x1, y1, z1, loop, move->line, move->feed, move->spindle});
        }
        if (x2 != x1 || y2 != y1 || z2 != z1) {
            rows.push_back({x2, y2, z2, loop, move->line, move->feed, move->spindle});
        }
        lx = x2;
        ly = y2;
        lz = z2;
    }
    return rows;
}

PathPointList G_Code_Reader::generate_rapid_paths(const GCodeRecordList& side) const
{
    PathPointList rows;
    double lx = -99999.0;
    double ly = -99999.0;
    double lz = -99999.0;
    std::int32_t loop = 1;
    for (const auto& record : side) {
        const auto* move = std::get_if<RapidMove>(&record);
        if (move == nullptr) continue;
        // Where a rapid starts or ends before the program has named an axis is not known.
        bool known = true;
        for (int axis = 0; axis < 3; ++axis) {
            known = known && move->start[axis].is_set() && move->end[axis].is_set();
        }
        if (!known) continue;
        const double x1 = move->start.x.number();
        const double y1 = move->start.y.number();
        const double z1 = move->start.z.number();
        const double x2 = move->end.x.number();
        const double y2 = move->end.y.number();
        const double z2 = move->end.z.number();
        if (x1 != lx || y1 != ly || z1 != lz) {
            ++loop;
            rows.push_back({x1, y1, z1, loop, move->line, 0.0, 0.0});
        }
        if (x2 != x1 || y2 != y1 || z2 != z1)
            rows.push_back({x2, y2, z2, loop, move->line, 0.0, 0.0});
        lx = x2;
        ly = y2;
        lz = z2;
    }
    return rows;
}

LaserPathPointList G_Code_Reader::generate_laser_paths(const GCodeRecordList& side, bool) const
{
    LaserPathPointList rows;
    rows.reserve(side.size() + side.size() / 8);
    double lx = -99999.0;
    double ly = -99999.0;
    long loop = 1;
    for (const auto& record : side) {
        const auto* move = std::get_if<LinearMove>(&record);
        if (move == nullptr) continue;
        const double x1 = move->start.x.number();
        const double y1 = move->start.y.number();
        const double x2 = move->end.x.number();
        const double y2 = move->end.y.number();
        if (x1 != lx || y1 != ly) {
            ++loop;
            rows.push_back({x1, y1, loop, move->feed, move->spindle});
        }
        if (x2 != x1 || y2 != y1) rows.push_back({x2, y2, loop, move->feed, move->spindle});
        lx = x2;
        ly = y2;
    }
    return rows;
}

}  // namespace tessik
