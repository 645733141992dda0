// Preparation of a record list for height correction from a probed grid.
//
// The grid has nX x nY points, `xPartitionLength` and `yPartitionLength` apart from (minx, miny).
// Grid points are counted row by row, X fastest, from 0; point (ix, iy) has the index iy * nX + ix
// and the variable number index + 500, under which its probed height is found. Long linear moves
// are cut so that a correction can follow the surface, and every point of every cutting move gets
// the four grid points of its cell and its fractions inside the cell.

#include "gcode/probe_program.h"
#include "gcode/record_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tessik {

namespace {

constexpr long kProbeBase = 500;
// Limits that keep a grid or a cut from taking unbounded memory.
constexpr long kMaxGridPoints = 4'000'000;
constexpr long kMaxCutPieces = 4'000'000;

using record_geometry::xy_set;

// Cuts toward zero, holding values a long can't take (and NaN) at the edge of the range.
long whole_part(double value)
{
    constexpr double kLimit = 1e15;
    if (!(value == value)) return 0;
    return static_cast<long>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

double unit_fraction(double value)
{
    if (!(value >= 0.0)) return 0.0;  // negative or NaN
    return std::min(value, 1.0);
}

}  // namespace

// The cell indices of (x, y) from the grid origin, each cut toward zero (held within +-1e15).
std::array<long, 2> G_Code_Reader::get_ix_iy(double x, double y, double xPartitionLength,
                                             double yPartitionLength) const
{
    return {whole_part(x / xPartitionLength), whole_part(y / yPartitionLength)};
}

ProbeGrid::ProbeGrid(const G_Code_Reader& reader, long nX, long nY, double probe_istep, double minx,
                     double miny, double xPartitionLength, double yPartitionLength)
    : m_reader(reader),
      m_nx(nX),
      m_ny(nY),
      m_minx(minx),
      m_miny(miny),
      m_dx(xPartitionLength),
      m_dy(yPartitionLength)
{
    if (nX < 2 || nY < 2) {
        throw GCodeError("Probe Error: the probe grid needs at least 2 points in X and in Y");
    }
    if (nX > kMaxGridPoints / nY) {
        throw GCodeError("Probe Error: the probe grid has more than " +
                         std::to_string(kMaxGridPoints) + " points");
    }
    if (!(xPartitionLength > 0.0) || !(yPartitionLength > 0.0) ||
        !std::isfinite(xPartitionLength) || !std::isfinite(yPartitionLength)) {
        throw GCodeError("Probe Error: the grid spacing must be above 0");
    }
    if (!(probe_istep > 0.0) || !std::isfinite(probe_istep)) {
        throw GCodeError("Probe Error: the number of steps per grid cell must be above 0");
    }
    if (!std::isfinite(minx) || !std::isfinite(miny)) {
        throw GCodeError("Probe Error: the grid origin is not a finite number");
    }
    // The longest linear move left uncut.
    m_longest = std::min(xPartitionLength, yPartitionLength) / probe_istep;
    if (m_longest < reader.Zero) {
        m_longest = std::max(xPartitionLength, yPartitionLength) / probe_istep;
    }
    if (m_longest < reader.Zero) m_longest = 1.0;
    m_pieces_left = kMaxCutPieces;
    m_used.assign(static_cast<std::size_t>(nX * nY), false);
}

ProbeCellRef ProbeGrid::cell_of(const GPoint& point)
{
    const double x = point.x.number() - m_minx;
    const double y = point.y.number() - m_miny;
    auto [ix, iy] = m_reader.get_ix_iy(x, y, m_dx, m_dy);
    // Points beyond the grid use its first or last cell.
    ix = std::max(ix, 0L);
    iy = std::max(iy, 0L);
    if (ix + 1 >= m_nx) ix = m_nx - 2;
    if (iy + 1 >= m_ny) iy = m_ny - 2;
    ProbeCellRef ref;
    ref.a = iy * m_nx + ix;
    ref.b = (iy + 1) * m_nx + ix;
    ref.c = iy * m_nx + ix + 1;
    ref.d = (iy + 1) * m_nx + ix + 1;
    for (long index : {ref.a, ref.b, ref.c, ref.d}) m_used[static_cast<std::size_t>(index)] = true;
    ref.a += kProbeBase;
    ref.b += kProbeBase;
    ref.c += kProbeBase;
    ref.d += kProbeBase;
    ref.x_fraction = unit_fraction((x - ix * m_dx) / m_dx);
    ref.y_fraction = unit_fraction((y - iy * m_dy) / m_dy);
    return ref;
}

void ProbeGrid::cut(const GCodeRecord& record, const std::function<void(ProbeRecord&&)>& out)
{
    const auto* linear = std::get_if<LinearMove>(&record);
    const auto* arc = std::get_if<ArcMove>(&record);
    if (linear == nullptr && arc == nullptr) {
        out(ProbeRecord{record, std::nullopt, std::nullopt});
        return;
    }
    const GPoint& start = linear != nullptr ? linear->start : arc->start;
    const GPoint& end = linear != nullptr ? linear->end : arc->end;
    if (!xy_set(start) || !xy_set(end)) {
        throw GCodeError("Probe Error: a cutting move has an unknown X or Y position");
    }
    const double length =
        std::hypot(end.x.number() - start.x.number(), end.y.number() - start.y.number());
    if (arc != nullptr || length <= m_longest) {
        out(ProbeRecord{record, cell_of(start), cell_of(end)});
        return;
    }
    if (!start.z.is_set() || !end.z.is_set()) {
        throw GCodeError("Probe Error: a long move to be cut has an unknown Z position");
    }
    const double count = std::max(2.0, std::ceil(length / m_longest));
    if (!(count <= static_cast<double>(m_pieces_left))) {
        throw GCodeError("Probe Error: the moves would be cut into more than " +
                         std::to_string(kMaxCutPieces) + " pieces");
    }
    const long n = static_cast<long>(count);
    m_pieces_left -= n;
    GPoint from = start;
    for (long k = 1; k <= n; ++k) {
        GPoint to = end;
        if (k < n) {
            const double t = static_cast<double>(k) / static_cast<double>(n);
            for (int axis = 0; axis < 3; ++axis) {
                to[axis] = start[axis] + (end[axis] - start[axis]) * t;
            }
        }
        ProbeCellRef from_ref = cell_of(from);
        ProbeCellRef to_ref = cell_of(to);
        out(ProbeRecord{LinearMove{from, to, linear->feed, linear->spindle}, from_ref, to_ref});
        from = to;
    }
}

std::vector<ProbeCoord> ProbeGrid::coords() const
{
    std::vector<ProbeCoord> points;
    points.reserve(m_used.size());
    for (long iy = 0; iy < m_ny; ++iy) {
        for (long ix = 0; ix < m_nx; ++ix) {
            const long index = iy * m_nx + ix;
            points.push_back(ProbeCoord{m_used[static_cast<std::size_t>(index)], index + kProbeBase,
                                        ix * m_dx + m_minx, iy * m_dy + m_miny});
        }
    }
    return points;
}

// Fills probe_gcode and probe_coords; an empty list changes nothing. Throws GCodeError, storing
// nothing, for nX or nY below 2, a grid of more than 4000000 points, a spacing or probe_istep not
// above 0, a cutting move with an unset X or Y, a move to cut with an unset Z, or a cut into more
// than 4000000 pieces.
void G_Code_Reader::probe_code(const GCodeRecordList& code2probe, long nX, long nY,
                               double probe_istep, double minx, double miny,
                               double xPartitionLength, double yPartitionLength)
{
    if (code2probe.empty()) return;
    ProbeGrid grid(*this, nX, nY, probe_istep, minx, miny, xPartitionLength, yPartitionLength);
    std::vector<ProbeRecord> result;
    result.reserve(code2probe.size());
    for (const GCodeRecord& record : code2probe) {
        grid.cut(record, [&result](ProbeRecord&& entry) { result.push_back(std::move(entry)); });
    }
    probe_gcode = std::move(result);
    probe_coords = grid.coords();
}

}  // namespace tessik
