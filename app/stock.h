#pragma once
// The window's side of the simulated stock (app/stock.cpp): what Application keeps of it.

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/stock_worker.h"
#include "sim/stock.h"

class QTimer;

namespace tessik {

// A grid setting (STOCK_GRID) as the simulation takes it, lengths in inches: a number alone is a
// most number of cells (4 to 50,000,000), a number with "in" or "mm" after it a cell size above 0
// ("0.01 in", "0.25mm"); none for a text that reads neither way.
std::optional<sim::GridOptions> parse_stock_grid(std::string_view text);

struct StockState {
    StockWorker worker;
    QTimer* timer = nullptr;  // polls the worker while it works (a child of the window)
    unsigned long serial = 0;
    std::shared_ptr<const StockInput> input;  // of `serial`; none before the first request
    // The program the bounds were given for, and the bounds (inches).
    QString file;
    sim::StockBounds bounds;
    // The last request made (serial, feed moves), so a repeat is not asked again.
    std::optional<std::pair<unsigned long, std::size_t>> last_request;
    // The work in hand is said on the status bar (not playback's): since when, whether its
    // progress is shown, and the status it replaced.
    bool reported = false;
    QElapsedTimer clock;
    bool progress_shown = false;
    // Of the last stock shown: its box and the default one, its grid, the program's tools and
    // its crashes.
    std::optional<StockResult> facts;  // without its picture
    // The load's messages before the crash lines were added to them.
    std::optional<QStringList> messages_before;
    QStringList setup_problems;  // tool entries and a grid setting that do not read
};

}  // namespace tessik
