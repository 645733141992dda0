#pragma once
// Application: the main window of the viewer and its controller.
//
// It owns the one 3D view for the whole run, the left column of option check boxes and buttons,
// the menus, the status bar and the ten settings. It never draws: every change it makes visible
// is a write of a view field or a call of a view operation, made through the one layout refresh
// Master_Configure (forced by View_Refresh and menu_Mode_Change).
//
// Widgets other than the menu bar sit at fixed pixel positions inside the window's area (the part
// below the menu bar); the status bar runs along its bottom edge. Each load of a design file runs
// to its end inside the handler that started it: its read runs on a worker thread while the
// handler waits in a local event loop, so the window keeps answering (LoadJob, below).

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QObject>
#include <QPoint>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "base/open_file.h"
#include "gcode/path_point.h"
#include "gcode/run_time.h"
#include "model/load_design.h"
#include "model/settings_file.h"
#include "view/core/camera.h"
#include "view/core/path_colours.h"
#include "view/core/path_lines.h"

class QAction;
class QActionGroup;
class QFileSystemWatcher;
class QLineEdit;
class QCheckBox;
class QDockWidget;
class QSlider;
class QTimer;
class QColor;
class QDialog;
class QDropEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace tessik {

// Observable values: every write notifies, even one that keeps the value, so a watcher (the
// layout refresh, a check box, a menu entry) always sees the latest state.

class BoolVar : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ get WRITE set NOTIFY written)

  public:
    explicit BoolVar(QObject* parent = nullptr) : QObject(parent) {}
    bool get() const { return m_value; }
    void set(bool value)
    {
        m_value = value;
        emit written(value);
    }

  signals:
    void written(bool value);

  private:
    bool m_value = false;
};

class StringVar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ get WRITE set NOTIFY written)

  public:
    explicit StringVar(QObject* parent = nullptr) : QObject(parent) {}
    const QString& get() const { return m_value; }
    void set(const QString& value)
    {
        m_value = value;
        emit written(value);
    }

  signals:
    void written(const QString& value);

  private:
    QString m_value;
};

// Reading a design file on a worker thread while the window keeps answering.
//
// The window starts one read at a time (Application::run_read) and waits for it in a local event
// loop, so a load still runs from start to end inside the handler that began it and keeps the
// designed order of its events (view cleared, unit question, boxes, statuses), while input,
// redraws and the progress on the status bar go on. The worker shares only this job with the
// window: it never touches a widget; what it reads it keeps in storage the read function owns.
// A cancelled read is abandoned: the window goes on at once and whatever the worker still
// delivers is dropped. Every worker stays owned by the window: it is joined once its read has
// ended (at once after a read the window waited for, at the next load after a cancelled one), and
// a window that goes cancels and joins whatever still runs.

struct LoadJob {
    // Share of the work done, 0 to 100; -1 while unknown.
    std::atomic<int> percent{-1};
    // Set by the window (Esc, Cancel); a read may look at it to stop early.
    std::atomic<bool> cancelled{false};
    // Set by the worker when the read function has returned or thrown.
    std::atomic<bool> finished{false};
    // What the read function threw; written before `finished` is set.
    std::exception_ptr failure;

    // A question the read has for the user (the unit of a drawing), asked on the window's thread
    // by the wait of the read, which answers only the read it waits for. Guarded by
    // question_mutex; the read waits on question_answered.
    struct Question {
        std::function<std::optional<std::string>()> ask;  // taken by the window when it asks
        std::optional<std::string> answer;
        bool answered = false;
    };
    std::mutex question_mutex;
    std::condition_variable question_answered;
    std::optional<Question> question;

    // Sets percent to `from` + done/total of the span up to `to`.
    void report(std::size_t done, std::size_t total, int from, int to)
    {
        const double share = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
        percent.store(from + static_cast<int>(share * (to - from)), std::memory_order_relaxed);
    }
};

class EZ_OpenGL_Frame;
class SceneHandover;
class ProgramText;
class ProgramView;
class LayersPanel;
struct StockState;

// TESSIK_VERSION is the version of the project() call in CMakeLists.txt (target tessik_version).
inline constexpr const char* version = TESSIK_VERSION;
inline constexpr const char* title_text = "Tessik View V" TESSIK_VERSION;
inline constexpr const char* help_web_page = "https://tessik.example.org/help";

// A colour as the settings keep it: red, green, blue, alpha, each 0 to 255. A settings file may
// give more than four integers; the view uses the first four.
using SettingColour = std::vector<int>;

struct Setting {
    QString name;
    SettingType type;
    SettingColour default_colour;  // TUPLE
    bool default_flag = false;     // BOOLEANVAR
    QString default_text;          // STRINGVAR, STRING
};

// Which loader a design file goes to, by the extension of its name alone (design_kind).
using DesignFileKind = DesignKind;
DesignFileKind design_file_kind(const QString& path);

class Application : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window, reads the settings file found at start and applies the command line
    // (which main has already checked for -h and errors).
    explicit Application(const CommandLine& command_line = {}, QWidget* parent = nullptr);
    ~Application() override;

    // --- Observable settings and state ---
    BoolVar show_faces, show_edges, show_box, show_axes, show_col;
    // Rapid moves of a G-code program drawn, dashed and dimmed (View > "Show Rapids"); off by
    // default, so the designed picture is unchanged.
    BoolVar show_rapids;
    // The Program panel beside the view (View > "Show Program"); off by default.
    BoolVar show_program;
    StringVar current_input_file;
    StringVar statusMessage;

    QString HOME_DIR;
    QString MODEL_FILE;
    SettingColour MODEL_COLOR, EDGE_COLOR, BACK_COLOR;
    // The colour of the selected program line's moves and of the tool marker.
    SettingColour HIGHLIGHT_COLOR;
    // The units of a G-code program that says none ("in" or "mm"), from the settings file.
    QString GCODE_DEFAULT_UNITS;
    // What a program's figures are shown in: "program", "in" or "mm" (View > Units).
    QString GCODE_SHOWN_UNITS;
    // The design file is read again once it has changed on disk (View > "Reload When Changed").
    BoolVar reload_on_change;
    // A program's rapid rate and axis accelerations for its run time (settings file only).
    QString GCODE_RAPID_RATE, GCODE_ACCELERATION;
    // The design files opened last, as the settings file keeps them (File > Recent Files).
    QString RECENT_FILES;
    // The simulation's tool table, kept as the settings file gives it (Settings::TOOL).
    QString TOOL;
    // The simulated stock of the program shown (View > "Show Stock", app/stock.cpp), how its
    // faces are coloured ("depth" or "move") and its grid (a most number of cells, or a cell size
    // with its unit).
    BoolVar show_stock;
    QString STOCK_COLOUR_BY, STOCK_GRID;
    std::vector<Setting> settings;
    QStringList settings_text;

    int initComplete = 0;
    int w = 0;
    int h = 0;

    int pan_lastx = 0, pan_lasty = 0;
    int Rpan_lastx = 0, Rpan_lasty = 0;
    int Mpan_lastx = 0, Mpan_lasty = 0;

    // --- Widgets ---
    EZ_OpenGL_Frame* OpenGL_frame = nullptr;
    QLabel* statusbar = nullptr;
    // The size readout, a permanent field at the right end of the status bar: extents, count
    // and warnings of what is shown; empty when nothing is.
    QLabel* readout = nullptr;
    // Beside the progress on the status bar while a file is read: cancels the load (as Esc does).
    QPushButton* cancel_button = nullptr;
    QLabel *Label_show_faces = nullptr, *Label_show_edges = nullptr, *Label_show_box = nullptr,
           *Label_show_axes = nullptr;
    QCheckBox *Checkbutton_show_faces = nullptr, *Checkbutton_show_edges = nullptr,
              *Checkbutton_show_box = nullptr, *Checkbutton_show_axes = nullptr;
    QFrame* separator2 = nullptr;
    QPushButton *Compare_Button = nullptr, *Open_New_Button = nullptr,
                *Clear_Image_Button = nullptr;
    QPushButton *Front_Button = nullptr, *Left_Button = nullptr, *Right_Button = nullptr,
                *Top_Button = nullptr, *Bottom_Button = nullptr, *Back_Button = nullptr;
    QPushButton *Iso0_Button = nullptr, *Iso1_Button = nullptr, *Iso2_Button = nullptr,
                *Iso3_Button = nullptr, *Iso4_Button = nullptr, *Iso5_Button = nullptr;
    // View menu check entries, sharing the flags with the check boxes.
    QAction *action_show_faces = nullptr, *action_show_edges = nullptr, *action_show_box = nullptr,
            *action_show_axes = nullptr, *action_show_col = nullptr, *action_show_rapids = nullptr;
    // File menu entries with their shortcuts: Ctrl+O, Ctrl+R, Ctrl+Q.
    QAction *action_open_design = nullptr, *action_reload = nullptr, *action_save_picture = nullptr,
            *action_exit = nullptr;
    // View > Units: a program's figures as the program names them, in inches or in millimetres.
    QActionGroup* units_group = nullptr;
    QAction *action_units_program = nullptr, *action_units_in = nullptr, *action_units_mm = nullptr;
    QAction* action_reload_on_change = nullptr;
    // File > Recent Files: the latest first; a click opens one.
    QMenu* recent_menu = nullptr;
    // The open settings dialog, if any. Its colour buttons are named after their settings.
    QPointer<QDialog> settings_window;

    // What the last load reported, one line each: the reader's warnings (G-code ones with their
    // program line), the DXF reader's messages with their counts, and why a file failed. Empty
    // after a load with nothing to report and after "Clear Model".
    QStringList load_messages;
    // The non-modal "Messages" window (View menu) and its list, while open.
    QPointer<QDialog> messages_window;
    QListWidget* messages_list = nullptr;
    QAction* action_messages = nullptr;

    // --- Program panel and playback (app/program_panel.cpp) ---
    // A dock beside the view, made the first time it is shown: the program's lines, and below
    // them the playback row (step back, play/pause, step forward, a slider over the moves).
    QAction* action_show_program = nullptr;
    QDockWidget* program_dock = nullptr;
    ProgramView* program_view = nullptr;
    QSlider* playback_slider = nullptr;
    QPushButton *play_button = nullptr, *step_back_button = nullptr, *step_forward_button = nullptr;
    QLabel* playback_label = nullptr;
    // Shown instead of the program's text once its file has changed on disk, with Reload.
    QWidget* program_notice = nullptr;
    QPushButton* program_reload_button = nullptr;
    // The find bar above the listing (Ctrl+F): the text, the match case box, Previous and Next,
    // and what the last search found.
    QWidget* find_bar = nullptr;
    QLineEdit* find_edit = nullptr;
    QCheckBox* find_case = nullptr;
    QPushButton *find_previous_button = nullptr, *find_next_button = nullptr;
    QLabel* find_label = nullptr;
    // The elapsed time at each line of the program shown (empty for other designs).
    std::shared_ptr<const LineTimes> line_times;
    // The program's lines while the panel shows a G-code program; empty otherwise.
    std::shared_ptr<ProgramText> program_text;
    // The program line of each drawn segment of the view's paths (view/core/path_lines.h).
    std::vector<std::uint32_t> segment_line_of;
    // Shows or hides the panel as show_program says and brings it up to date with the view.
    void refresh_program_panel();
    // Selects program line `line` in the panel (0 clears): its moves are highlighted in the
    // view and the tool marked where the line leaves it.
    void select_program_line(std::size_t line);
    // The line of the move drawn nearest the view's pixel (x, y), within a few pixels; 0 when
    // none is near.
    std::size_t program_line_at(double x, double y) const;
    // Playback at `drawn` moves: those in the path colour, the rest dimmed; the panel marks
    // the line of the last one drawn.
    void set_playback_position(std::size_t drawn);
    void toggle_playback();
    // Ctrl+G: asks for a line number and selects that line; the Program panel opens for it.
    void go_to_line();
    // Ctrl+F: the find bar with its text selected; the Program panel opens for it.
    void show_find_bar();
    // Finds the find bar's text from the selected line on (forward: after it, else before
    // it), wrapping round the program's ends, and selects the line found; false when no line
    // holds it.
    bool find_in_program(bool forward);
    // --- The simulated stock (app/stock.cpp, app/simulate_dialog.cpp) ---
    // View > "Show Stock", View > "Stock Colours" and View > "Simulate..." (the dialog, while
    // open: the tool table, the default tool, the stock's bounds and the grid).
    QAction *action_show_stock = nullptr, *action_simulate = nullptr;
    QActionGroup* stock_colours_group = nullptr;
    QAction *action_stock_by_depth = nullptr, *action_stock_by_move = nullptr;
    QPointer<QDialog> simulate_window;
    // Opens the Simulate dialog (or brings it to the front).
    void menu_Simulate();
    // True while the stock is being simulated or its picture made.
    bool stock_busy() const;
    // The crashes (rapids that cut into the stock) of the stock shown, in program order.
    std::vector<std::uint32_t> stock_crash_lines() const;
    // The stock shown: its box (lowest x, y, z, then highest, in inches), the moves carved of
    // the program's, the volume removed (cubic inches); none when no stock is shown.
    struct StockFigures {
        std::array<double, 6> box{};
        std::size_t moves = 0;
        std::size_t program_moves = 0;
        double removed = 0.0;
    };
    std::optional<StockFigures> stock_figures() const;
    // Gives up the stock's simulation in progress (Esc and Cancel while it runs): the stock is
    // no longer shown and Show Stock is turned off. Nothing happens when none runs.
    void cancel_stock();
    // The stock's bounds the user gave for the program shown (X0, Y0, Z0, X1, Y1, Z1 in inches,
    // as the view draws), kept until another file is shown.
    std::array<std::optional<double>, 6> stock_bounds() const;
    void set_stock_bounds(const std::array<std::optional<double>, 6>& bounds);

    // The Layers panel (app/layers_panel.cpp), a dock shown by View > "Show Layers": the
    // layers of the loaded DXF drawing with check boxes; unchecked ones are not drawn.
    LayersPanel* layers_panel = nullptr;
    QAction* action_show_layers = nullptr;

    // --- Colours, fit and measure (app/view_tools.cpp) ---
    // How the paths are coloured (View > "Colour Paths By"): a name colouring_named knows
    // ("one", "feed", "tool", "z", "motion", "layer"); any other reads as "one".
    QString COLOUR_PATHS_BY;
    // The wheel zooms about the mouse (View > "Zoom at Cursor"); off, about the view's middle.
    BoolVar zoom_at_cursor;
    // The model point under the mouse, a field of the status bar left of the readout; empty
    // while the mouse is not over the model.
    QLabel* cursor_readout = nullptr;
    QMenu* colour_menu = nullptr;
    // The entries of colour_menu, one per colouring, in the order of PathColouring.
    std::vector<QAction*> colour_actions;
    QAction *action_fit = nullptr, *action_measure = nullptr, *action_zoom_at_cursor = nullptr;
    // Colours the paths by `name` (as COLOUR_PATHS_BY), with the menu in step.
    void set_colour_paths_by(const QString& name);
    // View > "Fit" (F): what is drawn fills the view, the orientation kept.
    void View_Fit();
    // View > "Measure" (M): while on, a click on the view picks a point, snapped to a vertex or
    // path point within a few pixels; two points show their distance on the status bar and a
    // line between them in the view. Esc ends it and clears the line.
    void set_measuring(bool on);
    bool measuring() const { return m_measuring; }
    void measure_click(int x, int y);
    // The cursor field for the mouse at the view's pixel (x, y).
    void show_point_under(int x, int y);
    // The program line of the move (feed or, while drawn, rapid) nearest the view's pixel (x, y)
    // within `pixels`; 0 when none is that near.
    std::size_t line_of_move_at(double x, double y, double pixels) const;
    // The runs of rapid segments of program line `line`.
    std::vector<SegmentRange> rapid_segments_of(std::uint32_t line) const;

    // Called on the worker thread before each read starts; empty normally. Tests use it to hold
    // a read open while they act on the window.
    std::function<void(LoadJob&)> before_read;

    // The web browser; replaceable so that tests see the address instead of a browser opening.
    std::function<void(const QUrl&)> open_url;

    // The window's area below the menu bar: the frame every placed widget lives in.
    QWidget* area() const { return m_area; }

    // --- Main window (startup) ---
    void createWidgets(const CommandLine& command_line);
    void apply_command_line(const CommandLine& command_line);
    void menu_Help_About();
    void menu_Help_Web();
    void menu_File_Quit();
    // File > "Save Picture...": asks for a file name and writes the view's picture there as PNG.
    void menu_Save_Picture();
    // Writes the view's current picture to `path` as PNG (the same picture `tessik render`
    // makes) and reports on the status bar; false when nothing could be written.
    bool save_picture(const QString& path);
    // The file named by -l or --load, opened once the window is first shown; empty when none.
    QString load_on_show() const { return m_load_on_show; }
    void Quit_Click();
    void KEY_F1();
    void KEY_F2();
    void KEY_F5();
    // Status text and background together: "white", "yellow" or "red".
    void set_status(const QString& text, const QString& background);
    // The settings file read at start: the working directory's, else the home directory's; empty
    // when there is neither.
    QString startup_settings_file() const;

    // View > "Messages": shows the window listing load_messages, or brings it to the front.
    void menu_Messages();
    // Replaces load_messages and the open window's list.
    void set_load_messages(QStringList messages);

    // Shows the readout of these figures; clear_readout empties the field.
    void show_readout(const ReadoutFigures& figures);
    void clear_readout();
    // The choice of GCODE_SHOWN_UNITS; set_shown_units changes it, with its menu entry and the
    // readout.
    UnitChoice shown_units() const;
    void set_shown_units(UnitChoice choice);
    // How the shown design's lengths are shown (as read when nothing is shown).
    ShownLengths shown_lengths() const;
    // The readout of the design shown, in the units chosen.
    void refresh_readout();

    // --- Recent files (app/recent_files.cpp) ---
    std::vector<std::string> recent_file_list() const;
    // Puts `file` first in the list and saves the list in the home folder's settings file,
    // changing its RECENT_FILES line alone.
    void add_recent_file(const QString& file);
    // Opens a file of the list; one that is gone leaves the list, and the status says so.
    void open_recent_file(const QString& file);
    void rebuild_recent_menu();
    // At start, when the settings file read is not the home folder's: the recent files of the
    // home folder's file, where they are saved.
    void take_home_recent_files();

    // --- Reloading a changed file (app/file_watch.cpp) ---
    // Reads the current design file again, keeping the camera when the new design's bounds are
    // close to the old (within 10 %) and the line selected in the Program panel: Reload File
    // (Ctrl+R) and a change on disk. A drawing's layers are listed afresh, all shown.
    void reload_keeping_view();
    // How long the file must rest (no change, the same size) before it is read again.
    static constexpr int settle_ms = 400;

    // --- Layout and view interaction ---
    void Master_Configure(const QWidget* event_widget, int update = 0);
    void View_Refresh();
    void menu_Mode_Change();
    void LeftMouseClick(int x, int y);
    void LeftMouseMove(int x, int y);
    void RightMouseClick(int x, int y);
    void RightMouseMove(int x, int y);
    void MiddleMouseClick(int x, int y);
    void MiddleMouseMove(int x, int y);
    // num: the button number of systems that report the wheel as buttons 4 and 5, else 0;
    // delta: 120 per notch away from the user, -120 towards.
    void mouse_wheel(int num, int delta);
    void View_Front();
    void View_Left();
    void View_Right();
    void View_Top();
    void View_Bottom();
    void View_Back();
    void View_Iso0();
    void View_Iso1();
    void View_Iso2();
    void View_Iso3();
    void View_Iso4();
    void View_Iso5();

    // --- Settings ---
    void Apply_Default_Settings();
    void Write_Settings();
    void Read_Settings(const QString& filename);
    void Write_Config_File();
    void menu_Read_Settings();
    void GEN_Settings_Window();
    void Close_Current_Window_Click();
    // Colour choice for a colour setting of setting_table, by its name ("MODEL_COLOR").
    void choose_colour(const QString& name);
    void settings_reset();
    void recolour_settings_buttons();
    QString settings_path() const;

    // --- Design file loading ---
    // An empty fileselect asks for a file in the file-open dialog.
    void Open_Model_File(const QString& fileselect = QString());
    void load_STL(const QString& input_file);
    // The DXF import: the drawing flattened at 0.0005 inch in its unit (asking the user, once
    // the whole drawing has been read, when it names no unit), the segments chained into path
    // points. Reader errors show a box and leave a red status; the segments made before the
    // error are shown. A cancelled unit question changes nothing.
    void Open_DXF(const QString& filemname);
    // The G-code import: the program read in inches with arcs as 2-degree line pieces; its
    // feed moves become path points. Warnings go to standard output. A reader error shows a box;
    // an error, a file that cannot be opened and a reading that stopped early all leave a red
    // status with the reason, over whatever was read.
    void Open_G_Code(const QString& filename);
    void reload_design_file();
    void Clear_Model_memory();
    // Opens the first dropped local file, after the drop has returned; gives the proposed action.
    Qt::DropAction drop_new(QDropEvent* event);
    // True while a load runs.
    bool loading() const { return m_loading; }
    // Cancels the read in progress (Esc, the Cancel button, Clear Model): the view is left empty
    // and the status says the load was cancelled. Nothing happens when no read runs.
    void cancel_load();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build_menus();
    // The Layers panel: built with its View menu entry; filled from a DXF load (taking the
    // design's layers; `rows` is the number of its path rows); its choice handed to the view and
    // the readout.
    void build_layers_panel(QMenu* view_menu);
    // The View menu's colouring, fit, measure and zoom entries and the cursor field.
    void build_view_tools(QMenu* view_menu);
    // What a load gives the view for colouring its paths, before its layers go to the panel.
    PathFacts path_facts_of(DesignKind kind, const LoadedDesign& loaded) const;
    // Puts the cursor field at the left of the readout.
    void place_cursor_readout(int frame, int height);
    bool m_measuring = false;
    QString m_design_unit;  // the unit of the design shown, as the readout names it
    mutable std::vector<std::uint32_t> m_rapid_lines;  // the line of each rapid segment
    mutable unsigned long m_rapid_lines_generation = 0;
    mutable const void* m_rapid_lines_rows = nullptr;
    void show_design_layers(LoadedDesign& design, std::size_t rows, const ReadoutFigures& figures);
    void apply_shown_layers();
    void build_left_column();
    void place_status_bar();
    // Keeps a flag, its check box (if any) and its menu entry in step; `changed` runs when the
    // flag is written.
    void watch_flag(BoolVar& flag, QCheckBox* box, QAction* entry,
                    void (Application::*changed)() = &Application::View_Refresh);
    // The window's field of the colour setting `name`; null for any other name.
    SettingColour* colour_field(const QString& name);
    // The window's settings fields as one value, and the other way round.
    Settings current_settings() const;
    void take_settings(const Settings& values);
    std::vector<QWidget*> left_column_widgets() const;
    bool view_mouse_event(QEvent* event);
    // A load starts only when none runs; otherwise the file waits and opens once it has ended.
    bool begin_load(const QString& file);
    // The file-open dialog, starting in the folder of the current design file.
    QString choose_design_file();
    // Cancels the load that runs and opens `file` as soon as it has given up.
    void replace_load(const QString& file);
    void end_load();
    // The load of every kind: reads the file through load_design on a worker thread, building
    // the view's scene there, then presents the result.
    void load_into_view(DesignKind kind, const QString& file);
    // What the user sees of a load, the same way for every kind: boxes, the Messages list, the
    // scene, the readout and the status.
    void present_load(DesignKind kind, const QString& file, LoadedDesign& loaded,
                      SceneHandover& handover);
    // Red status "<title><first line of error>", the box `title` with box_text, and the
    // debug report naming where the error arose.
    void show_import_failure(const QString& title, const QString& error, const QString& box_text,
                             const QString& where);
    // Empties the view after a load that failed outside the readers.
    void clear_after_failure();
    // Runs `read` on a worker thread and waits for it while the window keeps answering; after
    // a moment the status bar shows "Loading File N %" with the Cancel button. Returns false
    // when the read was cancelled or the program is ending; rethrows what `read` threw.
    bool run_read(std::function<void(LoadJob&)> read);
    // Empty view and the status "Loading Cancelled: <file>".
    void show_cancelled(const QString& file);
    // Puts back a status the progress display replaced.
    void restore_status(const QString& text, const QColor& background);
    // Has `ask` called on the window's thread for the read `job` and waits for its answer (the
    // worker's unit question); no answer when the job is no longer the one the window waits for
    // or is cancelled while it waits.
    std::optional<std::string> ask_on_window_thread(
        LoadJob& job, const std::function<std::optional<std::string>()>& ask);
    // The wait loop's side: asks the question `job` has waiting, if any, and hands the answer
    // back.
    void answer_question(LoadJob& job);

    void build_program_panel();
    // The simulated stock (app/stock.cpp): its menu entries; Show Stock turned on or off; what
    // a load that ended, a scene that goes and the playback position ask of it; the results of
    // the worker, polled.
    void build_stock_menu(QMenu* view_menu);
    void stock_toggled();
    void stock_after_load();
    void forget_stock();
    void stock_follow_playback();
    // Asks the worker for the stock carved to where playback stands; `fresh` makes the input
    // anew (the settings, the dialog), `reported` says the work on the status bar.
    void request_stock(bool fresh, bool reported);
    void stock_poll();
    void take_stock_colour_by();
    void build_find_bar(QWidget* parent);
    // The row of the view's path rows at which drawn segment `segment` ends; empty past the
    // last. Walks from the segment asked for last.
    std::optional<std::size_t> segment_end_row(std::size_t segment);
    std::pair<std::size_t, std::size_t> m_segment_row{0, 0};  // segment, its end row
    unsigned long m_segment_row_generation = 0;
    void playback_tick();
    // A dock shown: the window's width before it (a dock that widened the window gives the
    // width back when it is closed).
    void dock_shown(QDockWidget* dock, int width_before);
    void dock_hidden(QDockWidget* dock);
    // Takes the settings' derived state into the window: the units entries, the recent files,
    // the readout.
    void settings_taken();
    // The file watch: starts watching `file` as it was when its load began (`stamp`).
    void watch_design_file(const QString& file, const std::optional<FileStamp>& stamp);
    void unwatch_design_file();
    void design_file_touched();
    void settle_timeout();
    // After a reload that keeps the view, once the new scene is shown: the camera (when the
    // bounds are close) and the line to select again.
    void restore_kept_view(const LoadedDesign& loaded);
    void forget_program();
    // Shows `text` in the Program panel (nullptr: none), with the text, not the notice, in sight.
    void set_program_text(const ProgramText* text);
    // A settings file that could not be read: standard output, the status bar (red) and the
    // Messages window.
    void report_settings_error(const QString& text);

    QWidget* m_area = nullptr;
    // What the readout of the design shown is made from (its counts, bounds, units, run time;
    // no rows), so that another choice of units redraws it.
    std::optional<LoadedDesign> m_shown_design;
    // A reload that keeps the view: the camera and bounds before it, the line selected. Taken
    // by the load it starts.
    struct KeptView {
        Camera camera;
        DesignBounds bounds;
        std::size_t line = 0;
    };
    std::optional<KeptView> m_kept_view;
    std::size_t m_restore_line = 0;  // the line to select again once the load has ended
    // The file watch: the file and its folder, the file as its load found it, and the timer
    // that waits for a change to settle.
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle_timer = nullptr;
    QString m_watched_file;
    std::optional<FileStamp> m_watched_stamp;
    std::optional<FileStamp> m_settling_stamp;  // as the last look found it
    bool m_reported_missing = false;
    bool m_reload_after_load = false;  // a change came during a load
    // The window's width before a dock was shown, by dock.
    std::vector<std::pair<QDockWidget*, int>> m_width_before_dock;
    QString m_shown_program;                   // the G-code file whose moves the view shows
    std::shared_ptr<ProgramText> m_read_text;  // indexed by the last read, not yet taken
    unsigned long m_segment_generation = 0;    // the scene segment_line_of was made for
    QTimer* m_play_timer = nullptr;
    QElapsedTimer m_play_clock;  // since Play
    int m_play_from = 0;         // the slider's position at Play
    QPoint m_press_at;           // where the left button went down on the view
    QString m_load_on_show;      // -l FILE, until the window has been shown
    bool m_loading = false;
    std::shared_ptr<LoadJob> m_job;  // the read in progress
    // The worker threads, each with its job: joined once their read has ended, all of them
    // (cancelled first) when the window goes.
    struct LoadWorker {
        std::thread thread;
        std::shared_ptr<LoadJob> job;
    };
    std::vector<LoadWorker> m_workers;
    // Joins the workers whose read has ended; with `all`, cancels the others and joins them too.
    void join_workers(bool all);
    QString m_pending_file;  // a file that arrived while a load was running
    bool m_has_pending_file = false;
    // The simulated stock's state (app/stock.cpp).
    std::unique_ptr<StockState> m_stock;
};

// Sets the colour of a button's face to the colour's red, green and blue, clamped to 0..255.
QString colour_hex(const SettingColour& colour);

}  // namespace tessik
