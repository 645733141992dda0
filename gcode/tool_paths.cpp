// Path extraction: the linear moves of a record list as chains of points for the view.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"
#include "gcode/path_chain.h"

namespace tessik {

namespace {

PathPoint row_at(const GPoint& p, std::uint32_t line, double feed, double spindle)
{
    return {p.x.number(), p.y.number(), p.z.number(), 0, line, feed, spindle};
}

}  // namespace

PathPointList G_Code_Reader::generate_tool_paths(const GCodeRecordList& side, bool) const
{
    PathPointList rows;
    // Each chain has one row more than its moves; most programs have long chains.
    rows.reserve(side.size() + side.size() / 8);
    advise_huge_pages(rows.data(), rows.capacity() * sizeof(PathPoint));
    ChainEnd chain;
    for (const auto& record : side) {
        const auto* move = std::get_if<LinearMove>(&record);
        if (move == nullptr) continue;
        chain_move(chain, row_at(move->start, move->line, move->feed, move->spindle),
                   row_at(move->end, move->line, move->feed, move->spindle),
                   [&](const PathPoint& row) { rows.push_back(row); });
    }
    return rows;
}

PathPointList G_Code_Reader::generate_rapid_paths(const GCodeRecordList& side) const
{
    PathPointList rows;
    ChainEnd chain;
    for (const auto& record : side) {
        const auto* move = std::get_if<RapidMove>(&record);
        if (move == nullptr) continue;
        if (!rapid_is_placed(*move)) continue;
        chain_move(chain, row_at(move->start, move->line, 0.0, 0.0),
                   row_at(move->end, move->line, 0.0, 0.0),
                   [&](const PathPoint& row) { rows.push_back(row); });
    }
    return rows;
}

LaserPathPointList G_Code_Reader::generate_laser_paths(const GCodeRecordList& side, bool) const
{
    LaserPathPointList rows;
    rows.reserve(side.size() + side.size() / 8);
    // The same chains in the plane: z is left out of the comparison.
    ChainEnd chain;
    chain.z = 0.0;
    for (const auto& record : side) {
        const auto* move = std::get_if<LinearMove>(&record);
        if (move == nullptr) continue;
        PathPoint start = row_at(move->start, move->line, move->feed, move->spindle);
        PathPoint end = row_at(move->end, move->line, move->feed, move->spindle);
        start.z = end.z = 0.0;
        chain_move(chain, start, end, [&](const PathPoint& row) {
            rows.push_back({row.x, row.y, long{row.loop}, row.feed, row.spindle});
        });
    }
    return rows;
}

}  // namespace tessik
