// The simulated stock of the G-code program shown: View > Show Stock, its colours, the carving
// that follows playback, and what the window says of it (progress, crashes, failures).
//
// The carving runs on the window's StockWorker (app/stock_worker.h); the window asks it for the
// stock carved to where playback stands and polls for the result, which the view shows in place
// of the program's (empty) mesh without a new scene (EZ_OpenGL_Frame::show_ramped_mesh). A new
// load, Clear Model and a reload drop it; once a program is shown again with Show Stock on, its
// stock is simulated afresh.

#include "app/stock.h"
#include "app/application.h"
#include "app/file_names.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <charconv>
#include <string>

#include "app/messages.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// Work shorter than this shows no progress.
constexpr qint64 stock_progress_delay_ms = 150;
// The timer runs only while there is something to wait for: request_stock() starts it and
// stock_poll() stops it once the worker is no longer busy.
constexpr int stock_poll_ms = 15;
// The most crash lines listed in the Messages window.
constexpr std::size_t listed_crashes = 1000;

// A setting other than "move", an empty or misspelt one included, means colours by depth. Case and
// surrounding blanks do not matter, so " Move " counts as "move".
bool by_move(const QString& setting)
{
    return setting.trimmed().compare(QStringLiteral("move"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Reads the number at the front and lets what follows it decide the meaning: nothing makes it a
// cell count, a unit makes it a cell size in inches. "0.25mm" gives the value 0.25 and the unit
// "mm", so a cell size of about 0.00984; "0.25" alone is refused, as it is not a whole number of
// cells.
std::optional<sim::GridOptions> parse_stock_grid(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double value = 0.0;
    // from_chars takes no leading blanks, hence the trimming above, and pays no heed to the
    // locale, so the decimal sign is a point on every system.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which is why a value that parsed is still tested for
    // being finite. An empty text ends here too, as an error.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    std::string_view unit = text.substr(std::size_t(end - text.data()));
    while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
    sim::GridOptions grid;
    if (unit.empty()) {
        // The range is tested on the double, before the cast to std::size_t, since casting a
        // negative or too large value would be undefined. A count written as "1e6" is whole and
        // passes as 1,000,000.
        if (value != std::floor(value) || value < 4.0 || value > double(sim::kMaxCells))
            return std::nullopt;
        grid.max_cells = std::size_t(value);
        return grid;
    }
    if (!(value > 0.0)) return std::nullopt;
    if (unit == "in") {
        grid.cell_size = value;
    } else if (unit == "mm") {
        grid.cell_size = value / 25.4;
    } else {
        return std::nullopt;
    }
    return grid;
}

// Creates m_stock, which the other methods rely on; several of them test it for null because they
// may be called before the menu is built. The state and its timer come first, so that they exist
// before the flag is watched.
void Application::build_stock_menu(QMenu* view_menu)
{
    m_stock = std::make_unique<StockState>();
    m_stock->timer = new QTimer(this);
    m_stock->timer->setInterval(stock_poll_ms);
    connect(m_stock->timer, &QTimer::timeout, this, &Application::stock_poll);

    action_show_stock = view_menu->addAction(QStringLiteral("Show Stock"));
    action_show_stock->setCheckable(true);
    QMenu* colours = view_menu->addMenu(QStringLiteral("Stock Colours"));
    colours->setObjectName(QStringLiteral("stock_colours_menu"));
    stock_colours_group = new QActionGroup(this);
    const auto colour_entry = [this, colours](const char* text, const char* setting) {
        QAction* entry = colours->addAction(QString::fromLatin1(text));
        entry->setCheckable(true);
        stock_colours_group->addAction(entry);
        // triggered comes from the user's choice and not from setChecked(), so ticking an entry in
        // take_stock_colour_by() does not lead back here. The captured pointer is to a string
        // literal, which outlives the entry.
        connect(entry, &QAction::triggered, this, [this, setting]() {
            STOCK_COLOUR_BY = QString::fromLatin1(setting);
            take_stock_colour_by();
        });
        return entry;
    };
    action_stock_by_depth = colour_entry("By Depth", "depth");
    action_stock_by_move = colour_entry("By Last Move", "move");
    action_simulate =
        view_menu->addAction(QStringLiteral("Simulate..."), this, &Application::menu_Simulate);
    watch_flag(show_stock, nullptr, action_show_stock, &Application::stock_toggled);
    // Ticks the entry for the setting as it stands now; both entries must exist by this point.
    take_stock_colour_by();
}

// Brings the menu ticks and the view's colour ramp in line with STOCK_COLOUR_BY. Nothing is
// simulated again: just the ramp is switched.
void Application::take_stock_colour_by()
{
    if (stock_colours_group == nullptr) return;
    const bool move = by_move(STOCK_COLOUR_BY);
    {
        const QSignalBlocker blocker(stock_colours_group);
        (move ? action_stock_by_move : action_stock_by_depth)->setChecked(true);
    }
    if (OpenGL_frame != nullptr) {
        OpenGL_frame->set_face_ramp(move ? FaceRamp::value : FaceRamp::depth);
    }
}

bool Application::stock_busy() const
{
    return m_stock != nullptr && m_stock->worker.busy();
}

// Gives one line number for each crash, in the order of the result, so a line with several crashes
// appears several times. It is empty while no carved stock is in the view.
std::vector<std::uint32_t> Application::stock_crash_lines() const
{
    std::vector<std::uint32_t> lines;
    if (m_stock == nullptr || !m_stock->facts || !OpenGL_frame->has_ramped_mesh()) return lines;
    for (const sim::Crash& crash : m_stock->facts->crashes) lines.push_back(crash.line);
    return lines;
}

std::optional<Application::StockFigures> Application::stock_figures() const
{
    if (m_stock == nullptr || !m_stock->facts || !OpenGL_frame->has_ramped_mesh()) return {};
    const StockResult& facts = *m_stock->facts;
    StockFigures figures;
    // The box holds the three minima first and the three maxima after them: for the second axis
    // (axis = 1) the entries are box[1] and box[4].
    for (std::size_t axis = 0; axis < 3; ++axis) {
        figures.box[axis] = facts.stock.min[axis];
        figures.box[axis + 3] = facts.stock.max[axis];
    }
    figures.moves = facts.moves;
    figures.program_moves = facts.program_moves;
    figures.removed = facts.removed_volume;
    return figures;
}

// Bounds belong to the program they were given for; with another program shown the answer is six
// empty values, although the old bounds are still stored.
std::array<std::optional<double>, 6> Application::stock_bounds() const
{
    if (m_stock == nullptr || m_stock->file != m_shown_program) return {};
    return m_stock->bounds;
}

// Stores the bounds without simulating. They take effect when request_stock() next builds a new
// input, as with fresh set; a request that follows playback keeps the input it has. Needs m_stock,
// so the menu must have been built.
void Application::set_stock_bounds(const std::array<std::optional<double>, 6>& bounds)
{
    m_stock->file = m_shown_program;
    m_stock->bounds = bounds;
}

void Application::stock_toggled()
{
    if (m_stock == nullptr) return;
    if (!show_stock.get()) {
        // Asked before forget_stock(), which cancels the work and would make busy() lose its
        // answer.
        const bool shown = OpenGL_frame->has_ramped_mesh() || m_stock->worker.busy();
        forget_stock();
        OpenGL_frame->drop_ramped_mesh();
        if (shown && initComplete == 1 && !m_loading) {
            set_status(QStringLiteral("Stock Hidden"), QStringLiteral("white"));
        }
        return;
    }
    if (m_loading) return;  // the load's end asks for it
    if (m_shown_program.isEmpty()) {
        if (initComplete == 1) {
            set_status(QStringLiteral("Show Stock: the stock is simulated for a G-code program"),
                       QStringLiteral("white"));
        }
        return;
    }
    request_stock(true, true);
}

void Application::stock_after_load()
{
    if (m_stock == nullptr || !show_stock.get() || m_shown_program.isEmpty()) return;
    request_stock(true, true);
}

// Ends the present simulation and puts the window's messages and progress display back as they
// were. The mesh stays in the view; callers that want it gone drop it themselves. With the input
// cleared, stock_follow_playback() does nothing until a full request has been made.
void Application::forget_stock()
{
    if (m_stock == nullptr) return;
    m_stock->worker.cancel();
    // A result made under the old serial no longer matches in stock_poll() and is thrown away.
    ++m_stock->serial;
    m_stock->input.reset();
    m_stock->last_request.reset();
    m_stock->facts.reset();
    // Set only once crash lines have been added to the messages. The exchange empties it, so the
    // next stock shown saves the load's messages anew.
    if (m_stock->messages_before) set_load_messages(*std::exchange(m_stock->messages_before, {}));
    // While a load runs the button is left as it is.
    if (m_stock->progress_shown && !m_loading) cancel_button->hide();
    m_stock->progress_shown = false;
    m_stock->reported = false;
    m_stock->timer->stop();
}

// Acts only while the worker is busy and no load is running; a finished stock in the view is left
// alone.
void Application::cancel_stock()
{
    if (m_stock == nullptr || !m_stock->worker.busy() || m_loading) return;
    {
        // With the signals blocked, turning the flag off does not set off its handlers, so the
        // entry is unticked, the work forgotten and the mesh dropped by hand here, and the status
        // can say that the work was cancelled.
        const QSignalBlocker blocker(&show_stock);
        show_stock.set(false);
        const QSignalBlocker entry(action_show_stock);
        action_show_stock->setChecked(false);
    }
    forget_stock();
    OpenGL_frame->drop_ramped_mesh();
    set_status(QStringLiteral("Stock Simulation Cancelled"), QStringLiteral("white"));
}

// Keeps the input and its serial, so the worker can carve on from where it stands instead of
// reading the program again. Such a request starts no progress report.
void Application::stock_follow_playback()
{
    if (m_stock == nullptr || !show_stock.get() || !m_stock->input || m_loading) return;
    request_stock(false, false);
}

// Asks the worker for the stock at playback's position. With fresh set, or with no input yet, it
// first builds a new input from the settings and gives it a new serial; otherwise the input in use
// serves again. With reported set, progress and outcome are told on the status bar.
void Application::request_stock(bool fresh, bool reported)
{
    if (m_shown_program.isEmpty()) return;
    StockState& stock = *m_stock;
    if (fresh || !stock.input) {
        // Bounds given for another program must not shape this one's stock.
        if (stock.file != m_shown_program) {
            stock.file = m_shown_program;
            stock.bounds = {};
        }
        auto input = std::make_shared<StockInput>();
        input->path = file_name_bytes(m_shown_program);
        // As the window reads the program for its path: in inches, arcs in 2-degree pieces.
        input->reading.units = "in";
        input->reading.arc_angle = 2.0;
        input->reading.default_units = gcode_default_units(GCODE_DEFAULT_UNITS.toStdString());
        input->reading.console = [](std::string_view) {};  // the load said it already
        std::vector<std::string> problems;
        input->setup.tools = sim::tool_table_from_settings(TOOL.toStdString(), "in", problems);
        stock.setup_problems.clear();
        for (const std::string& problem : problems) {
            stock.setup_problems << QStringLiteral("Tool table: %1 (the entry is left out)")
                                        .arg(QString::fromStdString(problem));
        }
        // A grid text that does not read is noted among the problems and leaves the setup's own
        // default grid, so the simulation still runs.
        const std::optional<sim::GridOptions> grid = parse_stock_grid(STOCK_GRID.toStdString());
        if (grid) {
            input->setup.grid = *grid;
        } else {
            stock.setup_problems << QStringLiteral(
                                        "Stock grid: \"%1\" reads neither as a number of cells "
                                        "nor as a cell size (e.g. \"0.01 in\"); 4,000,000 cells "
                                        "are used")
                                        .arg(STOCK_GRID);
        }
        input->setup.stock = stock.bounds;
        stock.input = std::move(input);
        // The worker reads the program again when the serial differs from the one it holds, so
        // changed settings count even if the path is the same.
        ++stock.serial;
        stock.last_request.reset();
    }
    const std::optional<std::size_t> playback = OpenGL_frame->playback();
    // Without a playback position the whole program is carved.
    const std::size_t feed_moves = playback ? *playback : kAllFeedMoves;
    const std::pair<unsigned long, std::size_t> asked{stock.serial, feed_moves};
    if (stock.last_request == asked) return;
    stock.last_request = asked;
    // Not cleared by a later request from playback: the report stays due until a result has been
    // shown or the stock is forgotten.
    if (reported) {
        stock.reported = true;
        stock.clock.start();
    }
    // Asked before the timer starts, so the first poll already finds the worker busy and does not
    // stop the timer.
    stock.worker.request(stock.input, stock.serial, feed_moves);
    if (!stock.timer->isActive()) stock.timer->start();
}

// Runs on the window's thread at each tick: takes a finished result if there is one, shows it or
// its failure, then brings the progress display up to date.
void Application::stock_poll()
{
    StockState& stock = *m_stock;
    if (std::optional<StockResult> result = stock.worker.take_result()) {
        // A result counts only if it belongs to the present input and Show Stock is still on.
        if (result->serial == stock.serial && show_stock.get()) {
            const bool said = stock.reported;
            if (result->failure) {
                OpenGL_frame->drop_ramped_mesh();
                stock.facts.reset();
                {
                    // Off, so that playback does not try again; the dialog can set it right.
                    const QSignalBlocker blocker(&show_stock);
                    show_stock.set(false);
                    const QSignalBlocker entry(action_show_stock);
                    action_show_stock->setChecked(false);
                }
                const QString failure = QString::fromStdString(*result->failure);
                // Comes before load_messages is read, because it first puts back the messages
                // saved before crash lines were added; the failure is then appended to those. It
                // leaves setup_problems alone, which are still needed below.
                forget_stock();
                set_status(QStringLiteral("Stock Simulation Failed: %1").arg(failure),
                           QStringLiteral("red"));
                QStringList messages = load_messages;
                messages << stock.setup_problems
                         << QStringLiteral("Stock Simulation Failed: %1").arg(failure);
                set_load_messages(messages);
                return;
            }
            // A result without a failure carries a picture. It is handed to the view and cleared,
            // so that the facts kept below do not hold on to it.
            OpenGL_frame->show_ramped_mesh(std::move(*result->picture));
            result->picture.reset();
            // The crashes among the moves carved, after the load's own messages.
            if (!stock.messages_before) stock.messages_before = load_messages;
            // Starts from the saved messages each time, so the crash lines of one playback
            // position replace those of the last instead of piling up.
            QStringList messages = *stock.messages_before;
            messages << stock.setup_problems;
            std::uint32_t last_line = 0;
            std::size_t listed = 0;
            for (const sim::Crash& crash : result->crashes) {
                if (crash.line == last_line) continue;
                last_line = crash.line;
                // Counting goes on past the limit for the closing message: with 1003 lines, 1000
                // are listed and 3 are reported as more.
                if (++listed > listed_crashes) continue;
                messages << QStringLiteral("Line %1: a rapid cuts into the stock (a crash)")
                                .arg(crash.line);
            }
            if (listed > listed_crashes) {
                messages << QStringLiteral("%1 more lines with crashes not listed")
                                .arg(listed - listed_crashes);
            }
            set_load_messages(messages);
            // Read before the result is moved into facts. It counts crashes, not lines, so it can
            // be larger than the number of lines listed.
            const std::size_t crashes = result->crashes.size();
            stock.facts = std::move(result);
            if (said) {
                stock.reported = false;
                if (crashes == 0) {
                    set_status(QStringLiteral("Stock Simulated: no crashes"),
                               QStringLiteral("white"));
                } else {
                    set_status(QStringLiteral("Stock Simulated: %1 (rapids into the stock), "
                                              "listed in View > Messages")
                                   .arg(crashes == 1 ? QStringLiteral("1 crash")
                                                     : QStringLiteral("%1 crashes").arg(crashes)),
                               QStringLiteral("red"));
                }
            }
        }
    }
    // Asked after take_result(). If the worker posts between the two calls, the waiting result
    // still counts as busy, so the timer goes on and the next tick takes it.
    const bool busy = stock.worker.busy();
    if (busy && stock.reported && !m_loading && stock.clock.elapsed() >= stock_progress_delay_ms) {
        // A negative value means the worker has no share to tell yet, as when it begins to carve
        // on with a program already read.
        const int percent = stock.worker.percent();
        set_status(percent < 0 ? QStringLiteral("Simulating Stock")
                               : QStringLiteral("Simulating Stock %1 %").arg(percent),
                   QStringLiteral("yellow"));
        if (!stock.progress_shown) {
            stock.progress_shown = true;
            place_status_bar();
            cancel_button->show();
        }
    }
    // Nothing is working, waiting or left to take, so polling ends until the next request starts
    // it again.
    if (!busy) {
        stock.timer->stop();
        if (stock.progress_shown && !m_loading) cancel_button->hide();
        stock.progress_shown = false;
    }
}

}  // namespace tessik
