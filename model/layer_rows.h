#pragma once
// A drawing's path rows as its reader makes its segments, with the layer of each row. Internal
// to the model: the DXF import feeds one from its reader.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "dxf/dxf_class.h"
#include "gcode/path_chain.h"
#include "model/design_import.h"
#include "model/row_blocks.h"

namespace tessik {

// Chains the reader's segments into path rows as they are made (make_ecoords), and keeps beside
// them what the import reports: the layer runs of the rows (a row is on the layer of the segment
// that makes it: its end row, and the start row of a new polyline), the segments on each layer,
// the segment count and the figures of the rows (path_figures). Without `keep_rows` the rows and
// their layer runs are counted and measured, not kept.
class RowBuilder final : public DXF_CLASS::SegmentSink {
  public:
    explicit RowBuilder(bool keep_rows) : m_keep_rows(keep_rows) {}

    void segment(const DxfSegment& line, std::uint32_t layer) override { segment(line, layer, 0); }

    void segment(const DxfSegment& line, std::uint32_t layer, std::uint32_t colour) override
    {
        State& s = m_state;
        make_ecoords(s.chain, line, [&](const PathPoint& row) { add_row(row, layer, colour); });
        ++s.segments;
        if (layer >= m_counts.size()) m_counts.resize(std::size_t{layer} + 1, 0);
        ++m_counts[layer];
    }

    // Told where the reader is in its text: once a thirty-second of the text has made enough
    // rows, the rows of the whole text are guessed from them, with a quarter more to spare (at
    // most two a segment the reader may make of this text), and gathered in one list of that size;
    // room for the layer runs is guessed the same way.
    void at_text(std::uint64_t done, std::uint64_t total)
    {
        if (!m_keep_rows || m_guessed || done == 0 || done < total / 32 ||
            m_state.rows < kRowsBeforeGuess) {
            return;
        }
        m_guessed = true;
        const double guess = 1.25 * double(m_state.rows) * (double(total) / double(done));
        const std::size_t segments =
            DXF_CLASS::work_budget(DXF_CLASS::kMaxSegments, static_cast<std::size_t>(total));
        const double most = 2.0 * double(segments) + 1.0;
        m_rows.expect(static_cast<std::size_t>(std::min(guess, most)));
        // The layer runs likewise (a drawing may change its layer at every entity).
        const double runs = 1.25 * double(m_runs.size()) * (double(total) / double(done));
        try {
            m_runs.reserve(static_cast<std::size_t>(std::min(runs, most)));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    void mark() override
    {
        m_mark = m_state;
        m_mark_counts = m_counts;
    }

    void rewind() override
    {
        m_state = m_mark;
        m_counts = m_mark_counts;
        m_rows.truncate(m_state.rows);
        m_runs.resize(std::min(m_runs.size(), m_state.runs));
    }

    // Hands over what was gathered, with the reader's layers; the builder is left empty.
    void finish(DXF_CLASS& reader, DxfImport& result)
    {
        const State& s = m_state;
        result.segment_count = s.segments;
        result.bounds = figure_bounds(s.figures.figures());
        result.layers.reserve(reader.layers.size());
        for (std::size_t k = 0; k < reader.layers.size(); ++k) {
            const std::uint32_t colour = reader.layer_colour(static_cast<std::uint32_t>(k));
            result.layers.push_back(
                {std::move(reader.layers[k]), k < m_counts.size() ? m_counts[k] : 0, colour});
        }
        result.layer_rows = std::move(m_runs);
        result.ecoords = m_rows.take();
    }

  private:
    struct State {
        std::size_t segments = 0;
        std::size_t rows = 0;
        std::size_t runs = 0;
        EcoordsChain chain;
        FigureGatherer figures;
    };

    void add_row(const PathPoint& row, std::uint32_t layer, std::uint32_t colour)
    {
        State& s = m_state;
        s.figures.add(row);
        if (m_keep_rows) {
            if (m_runs.empty() || m_runs.back().layer != layer || m_runs.back().colour != colour) {
                m_runs.push_back({s.rows, layer, colour});
                s.runs = m_runs.size();
            }
            m_rows.push_back(row);
        }
        ++s.rows;
    }

    static constexpr std::size_t kRowsBeforeGuess = 4096;

    bool m_keep_rows;
    bool m_guessed = false;
    State m_state;
    State m_mark;
    std::vector<std::size_t> m_counts;
    std::vector<std::size_t> m_mark_counts;
    RowBlocks m_rows;
    std::vector<PathLayerRun> m_runs;
};

}  // namespace tessik
