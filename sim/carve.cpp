#include "sim/carve.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <thread>

#include <sched.h>

namespace tessik::sim {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A move made ready for carving: the tip's path, its direction and slope, and the tool's
// figures. In the move's own frame a point lies `u` along the path from its start (in the
// horizontal plane) and `w` to its side.
struct Sweep {
    ToolShape shape = ToolShape::flat;
    double x0 = 0, y0 = 0, z0 = 0;
    double x1 = 0, y1 = 0, z1 = 0;
    double ex = 0, ey = 0;  // horizontal direction of the path
    double len = 0;         // horizontal length of the path
    double m = 0;           // the path's rise per horizontal length
    double k = 1;           // sqrt(1 + m²)
    bool plunge = false;    // no horizontal length to speak of: the tool goes straight down or up
    double zlow = 0;        // the tip's lowest height
    double R = 0, R2 = 0;   // the tool's radius and its square
    double kc = 0;          // V-bit: the cone's rise per distance from the axis
    double vq = 0;          // V-bit: m / sqrt(kc² - m²), or infinite when |m| >= kc
    double a = 0, r = 0;    // bull nose: radius of the flat bottom, and of the corners
};

Sweep prepare(const Tool& tool, const float start[3], const float end[3])
{
    Sweep s;
    s.shape = tool.shape;
    s.R = tool.radius();
    s.R2 = s.R * s.R;
    s.x0 = start[0];
    s.y0 = start[1];
    s.z0 = start[2];
    s.x1 = end[0];
    s.y1 = end[1];
    s.z1 = end[2];
    s.zlow = std::min(s.z0, s.z1);
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    s.len = std::hypot(dx, dy);
    // Below a ten-millionth of the radius the horizontal run moves the cut by no more than
    // that; taking such a move as straight down spares the steep slope's rounding.
    s.plunge = !(s.len > 1e-7 * s.R);
    if (!s.plunge) {
        s.ex = dx / s.len;
        s.ey = dy / s.len;
        s.m = (s.z1 - s.z0) / s.len;
        s.k = std::sqrt(1.0 + s.m * s.m);
    }
    if (s.shape == ToolShape::vbit) {
        s.kc = 1.0 / std::tan(tool.angle * std::numbers::pi / 360.0);
        s.vq = std::abs(s.m) < s.kc ? s.m / std::sqrt(s.kc * s.kc - s.m * s.m) : kInf;
    }
    if (s.shape == ToolShape::bull) {
        s.r = std::min(tool.corner_radius, s.R);
        s.a = s.R - s.r;
        // Without corners it is a flat end mill, without a flat bottom a ball.
        if (!(s.r > 0.0)) s.shape = ToolShape::flat;
        if (!(s.a > 0.0)) s.shape = ToolShape::ball;
    }
    return s;
}

// The bull nose's rise above its tip at `rho` from its axis.
inline double bull_profile(const Sweep& s, double rho)
{
    if (rho <= s.a) return 0.0;
    const double e = rho - s.a;
    return s.r - std::sqrt(std::max(0.0, s.r * s.r - e * e));
}

// The tool's rise above its tip at distance² `d2` from its axis (at most R²).
template <ToolShape S>
inline double profile(const Sweep& s, double d2)
{
    if constexpr (S == ToolShape::flat) {
        return 0.0;
    } else if constexpr (S == ToolShape::ball) {
        return s.R - std::sqrt(s.R2 - d2);
    } else if constexpr (S == ToolShape::vbit) {
        return s.kc * std::sqrt(d2);
    } else {
        return bull_profile(s, std::sqrt(d2));
    }
}

// The bull nose along a move that climbs or descends: f(t) = z0 + m·t + h(ρ(t)), ρ² = (t − u)²
// + w², is convex on [lo, hi] (h convex and rising, ρ convex), so its one lowest point is where
// its slope f' = m + h'(ρ)·(t − u)/ρ turns from below 0 to above. Over the flat bottom (ρ <= a)
// the slope is m, so the turn lies where the corner passes: behind the flat bottom when the
// move climbs, ahead of it when it descends. There f'·ρ·sqrt(r² − (ρ − a)²) =
// (t − u)(ρ − a) + m·ρ·sqrt(r² − (ρ − a)²) has the sign of f' and no pole at the rim; its root
// is found by Newton steps kept inside the bracket.
double bull_on_slope(const Sweep& s, double u, double w2, double lo, double hi)
{
    const double r2 = s.r * s.r;
    const double flat = w2 < s.a * s.a ? std::sqrt(s.a * s.a - w2) : -1.0;
    if (flat >= 0.0) {
        if (s.m > 0.0) hi = std::min(hi, u - flat);
        if (s.m < 0.0) lo = std::max(lo, u + flat);
    }
    // The slope at t and its derivative.
    const auto slope = [&](double t, double& derivative) {
        const double d = t - u;
        const double rho2 = d * d + w2;
        const double rho = std::sqrt(rho2);
        const double e = rho - s.a;
        if (e <= 0.0) {
            derivative = 0.0;
            return s.m;
        }
        const double q = r2 - e * e;
        if (q <= 0.0) {
            derivative = kInf;
            return d < 0.0 ? -kInf : kInf;
        }
        const double sq = std::sqrt(q);
        const double rise = e / sq;         // h'(ρ)
        const double bend = r2 / (q * sq);  // h''(ρ)
        const double along = d / rho;
        derivative = bend * along * along + rise * w2 / (rho2 * rho);
        return s.m + rise * along;
    };
    double derivative = 0.0;
    double t = lo;
    if (!(lo < hi)) {
        // No corner on the side where the slope could turn: f rises (or falls) all the way.
        t = s.m > 0.0 ? lo : hi;
    } else if (slope(lo, derivative) >= 0.0) {
        t = lo;
    } else if (slope(hi, derivative) <= 0.0) {
        t = hi;
    } else {
        double below = lo;
        double above = hi;
        // The first guess: where the corner's slope would balance the move's if it met the
        // move head on (as it does on the move's own line, w = 0), at ρ = a + r·|m| / k.
        const double rho = s.a + s.r * std::abs(s.m) / s.k;
        t = rho * rho > w2 ? u + std::copysign(std::sqrt(rho * rho - w2), -s.m) : 0.5 * (lo + hi);
        if (!(t > below && t < above)) t = 0.5 * (lo + hi);
        const double close = 1e-11 * s.R;
        for (int step = 0; step < 100; ++step) {
            const double g = slope(t, derivative);
            // Within `close` of the root: near its lowest point f is flat to the second order.
            if (g == 0.0 || std::abs(g) <= derivative * close) break;
            (g < 0.0 ? below : above) = t;
            double next = derivative > 0.0 && std::isfinite(derivative) ? t - g / derivative
                                                                        : 0.5 * (below + above);
            if (!(next > below && next < above)) next = 0.5 * (below + above);
            const bool done = std::abs(next - t) <= close || above - below <= close;
            t = next;
            if (done) break;
        }
    }
    const double d = t - u;
    return s.z0 + s.m * t + bull_profile(s, std::sqrt(d * d + w2));
}

// The lowest point of the swept tool above (x, y), or +infinity outside its reach.
template <ToolShape S>
inline double height_at(const Sweep& s, double x, double y)
{
    const double rx = x - s.x0;
    const double ry = y - s.y0;
    if (s.plunge) {
        const double d2 = rx * rx + ry * ry;
        if (d2 > s.R2) return kInf;
        return s.zlow + profile<S>(s, d2);
    }
    const double u = rx * s.ex + ry * s.ey;
    const double w = ry * s.ex - rx * s.ey;
    const double w2 = w * w;
    if (w2 > s.R2) return kInf;
    // At side distance w the tool reaches c along the path from its axis.
    const double c2 = s.R2 - w2;
    if constexpr (S == ToolShape::ball) {
        // The sphere sweeps a capsule; its cut at side distance w is a stadium of radius c
        // around the path of the sphere's centre, whose lower edge is the start's arc, the line
        // c·sqrt(1 + m²) below the centre's path, then the end's arc.
        const double c = std::sqrt(c2);
        const double t = u - c * s.m / s.k;
        if (t < 0.0) {
            const double e = c2 - u * u;
            return e < 0.0 ? kInf : s.z0 + s.R - std::sqrt(e);
        }
        if (t > s.len) {
            const double v = u - s.len;
            const double e = c2 - v * v;
            return e < 0.0 ? kInf : s.z1 + s.R - std::sqrt(e);
        }
        return s.z0 + s.R + s.m * u - c * s.k;
    } else {
        // The tip positions t along the path whose tool reaches (x, y).
        const double c = std::sqrt(c2);
        const double lo = std::max(0.0, u - c);
        const double hi = std::min(s.len, u + c);
        if (lo > hi) return kInf;
        if constexpr (S == ToolShape::flat) {
            return s.z0 + s.m * (s.m > 0.0 ? lo : hi);
        } else if constexpr (S == ToolShape::vbit) {
            // The cone's lowest point over the move is where its slope kc·(t − u)/ρ balances
            // the path's −m: t = u − m·|w| / sqrt(kc² − m²); a path steeper than the cone is
            // lowest at its lower end.
            double t = 0.0;
            if (std::isinf(s.vq)) {
                t = s.m < 0.0 ? hi : lo;
            } else {
                t = std::clamp(u - s.vq * std::abs(w), lo, hi);
            }
            const double d = t - u;
            return s.z0 + s.m * t + s.kc * std::sqrt(d * d + w2);
        } else {
            if (s.m == 0.0) {
                const double d = std::clamp(u, lo, hi) - u;
                return s.z0 + bull_profile(s, std::sqrt(d * d + w2));
            }
            return bull_on_slope(s, u, w2, lo, hi);
        }
    }
}

double height_of(const Sweep& s, double x, double y)
{
    switch (s.shape) {
        case ToolShape::flat:
            return height_at<ToolShape::flat>(s, x, y);
        case ToolShape::ball:
            return height_at<ToolShape::ball>(s, x, y);
        case ToolShape::vbit:
            return height_at<ToolShape::vbit>(s, x, y);
        case ToolShape::bull:
            return height_at<ToolShape::bull>(s, x, y);
    }
    return kInf;
}

// The x reach of the swept tool along the line at height y: the footprint is the stadium of
// radius R around the path's horizontal shadow, whose cut by a line is one interval.
bool row_reach(const Sweep& s, double y, double& xa, double& xb)
{
    xa = kInf;
    xb = -kInf;
    const auto disc = [&](double cx, double cy) {
        const double d = y - cy;
        const double e = s.R2 - d * d;
        if (e < 0.0) return;
        const double c = std::sqrt(e);
        xa = std::min(xa, cx - c);
        xb = std::max(xb, cx + c);
    };
    disc(s.x0, s.y0);
    if (s.plunge) return xa <= xb;
    disc(s.x1, s.y1);
    // The band 0 <= u <= len, |w| <= R, with u and w linear in x along the line.
    const double ry = y - s.y0;
    double lo = -kInf;
    double hi = kInf;
    const auto within = [&](double slope, double offset, double from, double to) {
        // from <= offset + slope·(x − x0) <= to
        if (slope == 0.0) {
            if (offset < from || offset > to) hi = -kInf;
            return;
        }
        double p = (from - offset) / slope;
        double q = (to - offset) / slope;
        if (p > q) std::swap(p, q);
        lo = std::max(lo, p);
        hi = std::min(hi, q);
    };
    within(s.ex, ry * s.ey, 0.0, s.len);
    within(-s.ey, ry * s.ex, -s.R, s.R);
    if (lo <= hi) {
        xa = std::min(xa, s.x0 + lo);
        xb = std::max(xb, s.x0 + hi);
    }
    return xa <= xb;
}

struct Tile {
    std::int32_t i0, j0, i1, j1;  // cells i0 to i1 - 1, j0 to j1 - 1
};

// Cell numbers from a coordinate, clamped to [from, to] before they are made whole.
std::int32_t first_cell(double position, double origin, double spacing, std::int32_t from,
                        std::int32_t to)
{
    const double at = std::ceil((position - origin) / spacing - 1e-9);
    return static_cast<std::int32_t>(std::clamp(at, double(from), double(to)));
}
std::int32_t last_cell(double position, double origin, double spacing, std::int32_t from,
                       std::int32_t to)
{
    const double at = std::floor((position - origin) / spacing + 1e-9);
    return static_cast<std::int32_t>(std::clamp(at, double(from), double(to)));
}

// Lowers the cells of `tile` by one move; true when any cell was lowered.
template <ToolShape S>
bool carve_tile(const Sweep& s, const Grid& grid, const Tile& tile, Cell* cells, std::uint16_t mark)
{
    const double inv_step = 65535.0 / (grid.z_top - grid.z_bottom);
    const double reach_y0 = std::min(s.y0, s.y1) - s.R;
    const double reach_y1 = std::max(s.y0, s.y1) + s.R;
    const std::int32_t j_first = first_cell(reach_y0, grid.y0, grid.dy, tile.j0, tile.j1);
    const std::int32_t j_last = last_cell(reach_y1, grid.y0, grid.dy, tile.j0 - 1, tile.j1 - 1);
    bool lowered = false;
    for (std::int32_t j = j_first; j <= j_last; ++j) {
        const double y = grid.y(j);
        double xa = 0.0;
        double xb = 0.0;
        if (!row_reach(s, y, xa, xb)) continue;
        const std::int32_t i_first = first_cell(xa, grid.x0, grid.dx, tile.i0, tile.i1);
        const std::int32_t i_last = last_cell(xb, grid.x0, grid.dx, tile.i0 - 1, tile.i1 - 1);
        Cell* row = cells + std::size_t(j) * std::size_t(grid.nx);
        for (std::int32_t i = i_first; i <= i_last; ++i) {
            const double z = height_at<S>(s, grid.x(i), y);
            const double steps = (z - grid.z_bottom) * inv_step;
            Cell& cell = row[i];
            // Rounded to the nearest step: lower only when that is below the cell's height.
            if (!(steps < double(cell.height) - 0.5)) continue;
            cell.height = steps <= 0.0 ? 0 : static_cast<std::uint16_t>(steps + 0.5);
            cell.last_cut = mark;
            lowered = true;
        }
    }
    return lowered;
}

bool carve_move(const Sweep& s, const Grid& grid, const Tile& tile, Cell* cells, std::uint16_t mark)
{
    switch (s.shape) {
        case ToolShape::flat:
            return carve_tile<ToolShape::flat>(s, grid, tile, cells, mark);
        case ToolShape::ball:
            return carve_tile<ToolShape::ball>(s, grid, tile, cells, mark);
        case ToolShape::vbit:
            return carve_tile<ToolShape::vbit>(s, grid, tile, cells, mark);
        case ToolShape::bull:
            return carve_tile<ToolShape::bull>(s, grid, tile, cells, mark);
    }
    return false;
}

// Whether a move's tip comes below the stock's top by half a height step or more: only then can
// it lower a cell.
bool can_cut(const SimMove& move, const Grid& grid)
{
    const double low = std::min(move.start[2], move.end[2]);
    return low < grid.z_top - 0.5 * grid.step();
}

float down(double v)
{
    const auto f = static_cast<float>(v);
    return double(f) <= v ? f : std::nextafter(f, -std::numeric_limits<float>::infinity());
}
float up(double v)
{
    const auto f = static_cast<float>(v);
    return double(f) >= v ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}

}  // namespace

double swept_height(const Tool& tool, const float start[3], const float end[3], double x, double y)
{
    return height_of(prepare(tool, start, end), x, y);
}

unsigned available_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return unsigned(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

Carver::Carver(const SimProgram& program, std::vector<Tool> tools, const Grid& grid)
    : m_program(program), m_tools(std::move(tools)), m_grid(grid)
{
    if (m_tools.size() < m_program.tool_numbers.size()) {
        throw SimError("a tool is missing for some of the program's T numbers");
    }
    const std::vector<SimMove>& moves = m_program.moves;
    m_chunks.resize((moves.size() + kChunk - 1) / kChunk);
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
        const std::size_t end = std::min(moves.size(), (c + 1) * kChunk);
        for (std::size_t k = c * kChunk; k < end; ++k) {
            const SimMove& move = moves[k];
            if (!can_cut(move, m_grid)) continue;
            const double radius = m_tools[move.tool].radius();
            x0 = std::min({x0, double(move.start[0]) - radius, double(move.end[0]) - radius});
            x1 = std::max({x1, double(move.start[0]) + radius, double(move.end[0]) + radius});
            y0 = std::min({y0, double(move.start[1]) - radius, double(move.end[1]) - radius});
            y1 = std::max({y1, double(move.start[1]) + radius, double(move.end[1]) + radius});
        }
        m_chunks[c] = x0 <= x1 ? ChunkBox{down(x0), down(y0), up(x1), up(y1)}
                               : ChunkBox{1.0f, 1.0f, 0.0f, 0.0f};
    }
}

double Carver::cell_visits(std::size_t first, std::size_t last) const
{
    const std::vector<SimMove>& moves = m_program.moves;
    last = std::min(last, moves.size());
    double visits = 0.0;
    for (std::size_t k = first; k < last; ++k) {
        const SimMove& move = moves[k];
        if (!can_cut(move, m_grid)) continue;
        const double reach = 2.0 * m_tools[move.tool].radius();
        const double dx = std::abs(double(move.end[0]) - double(move.start[0]));
        const double dy = std::abs(double(move.end[1]) - double(move.start[1]));
        const double across = std::min(dx + reach, m_grid.dx * m_grid.nx) / m_grid.dx + 1.0;
        const double along = std::min(dy + reach, m_grid.dy * m_grid.ny) / m_grid.dy + 1.0;
        visits += across * along;
    }
    return visits;
}

std::optional<std::vector<std::uint32_t>> Carver::carve(HeightField& field, std::size_t first,
                                                        std::size_t last,
                                                        const CarveOptions& options) const
{
    const std::vector<SimMove>& moves = m_program.moves;
    last = std::min(last, moves.size());
    if (first >= last) return std::vector<std::uint32_t>{};
    if (const double visits = cell_visits(first, last); visits > kMaxCellVisits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", visits);
        throw SimError(std::string("the carving would visit ") + text +
                       " cells, more than the 1e10 allowed: the tools are large for the cells; "
                       "make the cells larger or fewer");
    }
    const Grid& grid = m_grid;
    Cell* const cells = field.cells().data();

    // Tiles: about eight per thread, so that a thread that is done early takes another; at
    // least 64 cells a side.
    const unsigned threads =
        std::max(1u, options.threads == 0 ? available_cores() : options.threads);
    const double wanted = threads == 1 ? 1.0 : 8.0 * threads;
    const auto side = static_cast<std::int32_t>(
        std::max(64.0, std::ceil(std::sqrt(double(grid.cells()) / wanted))));
    const std::int32_t tiles_x = (grid.nx + side - 1) / side;
    const std::int32_t tiles_y = (grid.ny + side - 1) / side;
    const std::size_t tiles = std::size_t(tiles_x) * std::size_t(tiles_y);
    const std::size_t chunk_first = first / kChunk;
    const std::size_t chunk_end = (last + kChunk - 1) / kChunk;
    const std::uint64_t total = std::uint64_t(tiles) * (chunk_end - chunk_first);

    std::atomic<std::size_t> next_tile{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    std::vector<std::vector<std::uint32_t>> crashes(tiles);
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;

    using Clock = std::chrono::steady_clock;
    Clock::time_point last_told = Clock::now();
    // On the calling thread only.
    const auto tell = [&](bool now) {
        if (!options.progress || stop.load(std::memory_order_relaxed)) return;
        const Clock::time_point at = Clock::now();
        if (!now && at - last_told < std::chrono::milliseconds(20)) return;
        last_told = at;
        if (!options.progress(std::min(done.load(std::memory_order_relaxed), total), total)) {
            stop.store(true, std::memory_order_relaxed);
        }
    };

    const auto run_tile = [&](std::size_t t, bool teller) {
        const std::int32_t tx = std::int32_t(t % std::size_t(tiles_x));
        const std::int32_t ty = std::int32_t(t / std::size_t(tiles_x));
        const Tile tile{tx * side, ty * side, std::min(grid.nx, (tx + 1) * side),
                        std::min(grid.ny, (ty + 1) * side)};
        // The tile's reach in coordinates, half a cell wide around its cells.
        const double tx0 = grid.x(tile.i0) - 0.5 * grid.dx;
        const double tx1 = grid.x(tile.i1 - 1) + 0.5 * grid.dx;
        const double ty0 = grid.y(tile.j0) - 0.5 * grid.dy;
        const double ty1 = grid.y(tile.j1 - 1) + 0.5 * grid.dy;
        std::uint64_t counted = 0;
        for (std::size_t c = chunk_first; c < chunk_end; ++c) {
            // A stop is seen within a chunk of moves (a big tool's moves over fine cells can take
            // a millisecond each); the count is shared every 64.
            if (stop.load(std::memory_order_relaxed)) return;
            if (++counted == 64) {
                done.fetch_add(counted, std::memory_order_relaxed);
                counted = 0;
            }
            if (teller) tell(false);
            const ChunkBox& box = m_chunks[c];
            if (box.x0 > box.x1 || box.x1 < tx0 || box.x0 > tx1 || box.y1 < ty0 || box.y0 > ty1) {
                continue;
            }
            const std::size_t k_end = std::min(last, (c + 1) * kChunk);
            for (std::size_t k = std::max(first, c * kChunk); k < k_end; ++k) {
                const SimMove& move = moves[k];
                if (!can_cut(move, grid)) continue;
                const Tool& tool = m_tools[move.tool];
                const double radius = tool.radius();
                if (std::min(move.start[0], move.end[0]) - radius > tx1 ||
                    std::max(move.start[0], move.end[0]) + radius < tx0 ||
                    std::min(move.start[1], move.end[1]) - radius > ty1 ||
                    std::max(move.start[1], move.end[1]) + radius < ty0) {
                    continue;
                }
                const Sweep sweep = prepare(tool, move.start, move.end);
                if (carve_move(sweep, grid, tile, cells, move_mark(k, moves.size())) &&
                    move.rapid) {
                    crashes[t].push_back(static_cast<std::uint32_t>(k));
                }
            }
        }
        done.fetch_add(counted, std::memory_order_relaxed);
    };
    const auto work = [&](bool teller) {
        try {
            while (!stop.load(std::memory_order_relaxed)) {
                const std::size_t t = next_tile.fetch_add(1);
                if (t >= tiles) break;
                run_tile(t, teller);
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            stop.store(true);
        }
    };

    tell(true);  // a stop asked at once leaves the field as it was
    if (stop.load()) return std::nullopt;
    {
        // The helpers, each joined before the carving returns (also when the calling thread's
        // own work throws).
        std::vector<std::thread> helpers;
        struct Joiner {
            std::vector<std::thread>& threads;
            ~Joiner()
            {
                for (std::thread& thread : threads) thread.join();
            }
        } joiner{helpers};
        for (unsigned n = 1; n < threads && n < tiles; ++n) {
            try {
                {
                    const std::lock_guard lock(mutex);
                    ++running;
                }
                helpers.emplace_back([&] {
                    work(false);
                    const std::lock_guard lock(mutex);
                    --running;
                    finished.notify_all();
                });
            } catch (const std::system_error&) {
                // No more threads to be had: the ones started and this one do the work.
                const std::lock_guard lock(mutex);
                --running;
                break;
            }
        }
        work(true);
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(20));
            lock.unlock();
            tell(false);
            lock.lock();
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (stop.load()) return std::nullopt;
    if (options.progress) options.progress(total, total);  // done: a late "stop" changes nothing

    std::vector<std::uint32_t> crashed;
    for (const std::vector<std::uint32_t>& list : crashes) {
        crashed.insert(crashed.end(), list.begin(), list.end());
    }
    std::sort(crashed.begin(), crashed.end());
    crashed.erase(std::unique(crashed.begin(), crashed.end()), crashed.end());
    return crashed;
}

}  // namespace tessik::sim
