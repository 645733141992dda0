#pragma once
// What a G-code program written by G_Code_Reader::generategcode must keep when it is read again:
// the places the tool visits, in order. Shared by fuzz_gcode_writer and the writer's tests.
//
// The writer writes a word only where its text (4 decimals) differs from the last one written
// for its letter, so a move that goes nowhere at that precision leaves no line behind, and an
// unknown coordinate is never written. Both readings are therefore compared as the machine sees
// them: after each move, the last value each axis was set to, rounded as written; a move that
// changes none of them is no visit, unless it is a full circle (an arc whose end is its start in
// X and Y, written with its centre words alone). A move that starts away from the last place
// (the last piece of an arc whose radii differ ends short of the arc's end) visits its start
// first: an arc always, another move when the gap is over the accuracy.

#include "gcode/g_code_reader.h"
#include "gcode/number_text.h"

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace tessik::round_trip {

struct Visit {
    std::optional<double> axis[3];  // unset until a move sets the axis
    bool full_circle = false;
    friend bool operator==(const Visit&, const Visit&) = default;
};

// The value as the writer's 4 decimals give it back.
inline double as_written(double value)
{
    return parse_gcode_number(format_fixed(value, 4)).value_or(value);
}

// `accuracy`: the reader's, which the writer takes for a gap worth a move to the start.
inline std::vector<Visit> visits(const GCodeRecordList& records, double accuracy)
{
    std::vector<Visit> out;
    Visit at;
    for (const GCodeRecord& record : records) {
        const GPoint* start = nullptr;
        const GPoint* end = nullptr;
        bool full_circle = false;
        if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            start = &rapid->start;
            end = &rapid->end;
        }
        if (const auto* line = std::get_if<LinearMove>(&record)) {
            start = &line->start;
            end = &line->end;
        }
        if (const auto* arc = std::get_if<ArcMove>(&record)) {
            start = &arc->start;
            end = &arc->end;
            full_circle = arc->start.x == arc->end.x && arc->start.y == arc->end.y;
        }
        if (end == nullptr) continue;
        // A move that starts away from where the tool stands takes it to its start first: an
        // arc always, another move when the gap is over `accuracy` (the writer's rule).
        bool elsewhere = false;
        double gap_sq = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            if (!(*start)[axis].is_set() || !at.axis[axis]) continue;
            elsewhere = elsewhere || *at.axis[axis] != as_written((*start)[axis].number());
            const double d = (*start)[axis].number() - *at.axis[axis];
            gap_sq += d * d;
        }
        const bool is_arc = std::holds_alternative<ArcMove>(record);
        if (elsewhere && (is_arc || std::sqrt(gap_sq) > accuracy)) {
            for (int axis = 0; axis < 3; ++axis) {
                if ((*start)[axis].is_set()) at.axis[axis] = as_written((*start)[axis].number());
            }
            out.push_back(at);
        }
        Visit next = at;
        next.full_circle = full_circle;
        for (int axis = 0; axis < 3; ++axis) {
            if ((*end)[axis].is_set()) next.axis[axis] = as_written((*end)[axis].number());
        }
        if (!full_circle && next.axis[0] == at.axis[0] && next.axis[1] == at.axis[1] &&
            next.axis[2] == at.axis[2]) {
            continue;
        }
        out.push_back(next);
        at = next;
        at.full_circle = false;
    }
    return out;
}

}  // namespace tessik::round_trip
