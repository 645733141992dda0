#pragma once
// Path rows gathered while a drawing is read. Internal to the model.

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gcode/path_point.h"

namespace tessik {

// Path rows gathered in blocks that are never moved while the drawing is read, then moved into
// one list of their exact size block by block, each block freed once it is copied: the peak is
// the final list and one block, instead of a doubling list's copy at its biggest size.
class RowBlocks {
  public:
    std::size_t size() const { return m_size; }

    void push_back(const PathPoint& row)
    {
        if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
            // Blocks grow up to 1 Mi rows (48 MiB): past the size where the allocator maps
            // each block on its own, so a freed block goes back to the system at once.
            const std::size_t rows = m_blocks.empty()
                                         ? kFirstBlock
                                         : std::min(kLastBlock, 2 * m_blocks.back().capacity());
            m_blocks.emplace_back().reserve(rows);
        }
        m_blocks.back().push_back(row);
        ++m_size;
    }

    // Gathers the rows into one block with room for `rows` in all, when that is more than
    // there are: from a good guess of the final count the rows end in one list, handed over
    // without a copy (room beyond the last row is never written, so it takes no memory).
    void expect(std::size_t rows)
    {
        if (rows <= m_size) return;
        std::vector<PathPoint> all;
        try {
            all.reserve(rows);
        } catch (const std::bad_alloc&) {
            return;  // a guess too big to hold: the blocks carry on
        } catch (const std::length_error&) {
            return;
        }
        for (const std::vector<PathPoint>& block : m_blocks) {
            all.insert(all.end(), block.begin(), block.end());
        }
        m_blocks.clear();
        m_blocks.push_back(std::move(all));
    }

    // Keeps the first `count` rows.
    void truncate(std::size_t count)
    {
        while (m_size > count) {
            std::vector<PathPoint>& last = m_blocks.back();
            const std::size_t drop = std::min(last.size(), m_size - count);
            last.resize(last.size() - drop);
            m_size -= drop;
            if (last.empty()) m_blocks.pop_back();
        }
    }

    PathPointList take()
    {
        if (m_blocks.size() == 1) return release(std::move(m_blocks.front()));
        PathPointList rows;
        rows.reserve(m_size);
        for (std::vector<PathPoint>& block : m_blocks) {
            rows.insert(rows.end(), block.begin(), block.end());
            std::vector<PathPoint>().swap(block);
        }
        return release(std::move(rows));
    }

  private:
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kLastBlock = std::size_t{1} << 20;

    PathPointList release(PathPointList rows)
    {
        m_blocks.clear();
        m_size = 0;
        return rows;
    }

    std::vector<std::vector<PathPoint>> m_blocks;
    std::size_t m_size = 0;
};

}  // namespace tessik
