/*
 * Builds the viewer's main window, ties its widgets, keys and menu entries to the controller's
 * handlers, and takes it all down again in a set order. Construction runs through createWidgets,
 * which makes the widgets, connects them, reads the settings file and then applies the command
 * line. The display flags are observable values: a click or a settings read writes the flag, and
 * the flag's signal updates the controls that show it. The status bar works the same way through
 * statusMessage, while the readout is remade from the design kept in m_shown_design. Size changes
 * of the area and events of the 3D view come in through eventFilter, and a file to load at start
 * waits for the first showEvent.
 */
#include "app/application.h"
#include "app/file_names.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app/layers_panel.h"
#include "app/messages.h"
#include "app/program_text.h"
#include "app/program_view.h"
#include "app/stock.h"
#include "view/ez_opengl_frame.h"
#include "view/frame_picture.h"

namespace tessik {

Application::Application(const CommandLine& command_line, QWidget* parent) : QMainWindow(parent)
{
    w = 0;
    h = 0;
    open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    createWidgets(command_line);
    // createWidgets clears this on entry, so it is set only once the widgets and menus exist; the
    // refresh after it runs with it set.
    initComplete = 1;
    View_Refresh();
}

Application::~Application()
{
    // Reads still running (a load cancelled, or the program ending during one) are stopped and
    // waited for before anything they may call back into goes.
    join_workers(true);
    // The stock's worker too (it stops within a step of its carving).
    m_stock.reset();
    // Children go before the controller's fields do, so none of their signals or events reaches
    // a half-destroyed controller.
    delete settings_window.data();
    // The dialog's destroyed signal sets messages_list to null, so the dialog must go while that
    // field still exists. It also deletes itself when closed; the QPointer is then null and this
    // delete does nothing.
    delete messages_window.data();
    // The docks hide as the window goes: their signals must not reach the controller then.
    if (program_dock != nullptr) {
        disconnect(program_dock, nullptr, this, nullptr);
    }
    if (m_play_timer != nullptr) {
        m_play_timer->stop();
    }
    if (OpenGL_frame != nullptr) {
        // eventFilter uses the area, the status bar and the view, so it must not be called for
        // events sent while those widgets are being destroyed.
        OpenGL_frame->removeEventFilter(this);
    }
    if (m_area != nullptr) {
        m_area->removeEventFilter(this);
    }
    // Takes its child widgets with it, the status bar and the left column among them. OpenGL_frame
    // is therefore only set to null afterwards, not deleted a second time.
    delete m_area;
    m_area = nullptr;
    OpenGL_frame = nullptr;
}

// The order of the steps matters. The status label exists before the first message is written, the
// check boxes and menu entries before watch_flag ties them to their flags, and those ties before
// the settings are read, so that values from the file reach the controls. The command line comes
// after the settings, so the file it names replaces one set earlier.
void Application::createWidgets(const CommandLine& command_line)
{
    initComplete = 0;
    setWindowTitle(QString::fromLatin1(title_text));
    setWindowIconText(QStringLiteral("Tessik View"));

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("area"));
    // This minimum also decides the size the window opens at, because the last step here resizes
    // the window to its minimum size hint.
    m_area->setMinimumSize(780, 540);
    setCentralWidget(m_area);
    m_area->installEventFilter(this);

    // Keys act wherever the focus is inside the main window, not in its dialogs.
    const auto bind_key = [this](Qt::Key key, void (Application::*handler)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    bind_key(Qt::Key_F1, &Application::KEY_F1);
    bind_key(Qt::Key_F2, &Application::KEY_F2);
    bind_key(Qt::Key_F5, &Application::KEY_F5);
    // The Program panel: go to a line, find text, find again forwards and backwards.
    const auto bind_keys = [this](const char* keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind_keys("Ctrl+G", [this]() { go_to_line(); });
    bind_keys("Ctrl+F", [this]() { show_find_bar(); });
    bind_keys("F3", [this]() { find_in_program(true); });
    bind_keys("Shift+F3", [this]() { find_in_program(false); });

    // startup_settings_file, called further down, searches this folder, so it has to be set by
    // then.
    HOME_DIR = QDir::homePath();

    statusbar = new QLabel(m_area);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    statusbar->setTextFormat(Qt::PlainText);
    statusbar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusbar->setLineWidth(1);
    statusbar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Connected before the first write, so the welcome text below already reaches the label. Code
    // that wants to change the status text writes statusMessage and leaves the label alone.
    connect(&statusMessage, &StringVar::written, statusbar, &QLabel::setText);
    readout = new QLabel(statusbar);
    readout->setObjectName(QStringLiteral("readout"));
    readout->setTextFormat(Qt::PlainText);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The readout lies on top of the status label. Painting its own background keeps a long status
    // text from showing through behind the figures.
    readout->setAutoFillBackground(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), statusbar);
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    // Without focus, a click on Cancel leaves the keyboard with the widget that had it.
    cancel_button->setFocusPolicy(Qt::NoFocus);
    cancel_button->hide();
    // One button serves both a load and the stock's simulation. Both handlers get every click, and
    // the one with nothing running is meant to ignore it; Esc is wired the same way.
    connect(cancel_button, &QPushButton::clicked, this, &Application::cancel_load);
    connect(cancel_button, &QPushButton::clicked, this, &Application::cancel_stock);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &Application::cancel_load);
    connect(escape, &QShortcut::activated, this, &Application::cancel_stock);
    // Esc also clears the line selected in the Program panel.
    connect(escape, &QShortcut::activated, this, [this]() {
        // The Program panel is made the first time it is shown, so until then there is no listing
        // and no line to clear.
        if (program_view != nullptr) select_program_line(0);
    });
    // And it ends a measurement.
    connect(escape, &QShortcut::activated, this, [this]() { set_measuring(false); });
    statusMessage.set(QStringLiteral("Welcome to Tessik View"));

    // No watcher is connected yet, so flags written here reach no control; watch_flag and the code
    // for show_col copy the values over when they run.
    Apply_Default_Settings();

    OpenGL_frame = new EZ_OpenGL_Frame(m_area, 580, 460, 1);
    OpenGL_frame->setObjectName(QStringLiteral("OpenGL_frame"));
    OpenGL_frame->installEventFilter(this);
    // Once the view has its drawing surface it takes its own defaults; hand ours back.
    connect(OpenGL_frame, &EZ_OpenGL_Frame::contextReady, this, &Application::View_Refresh);

    build_left_column();
    build_menus();
    watch_flag(show_faces, Checkbutton_show_faces, action_show_faces);
    watch_flag(show_edges, Checkbutton_show_edges, action_show_edges);
    watch_flag(show_box, Checkbutton_show_box, action_show_box);
    watch_flag(show_axes, Checkbutton_show_axes, action_show_axes);
    // The left column has no check box; only the View menu sets it, and refreshes.
    action_show_col->setChecked(show_col.get());
    connect(&show_col, &BoolVar::written, action_show_col, [this](bool value) {
        // Without the blocker, ticking the entry here would emit toggled, which writes show_col
        // again and refreshes the view. As it stands, a write from elsewhere moves the tick only,
        // and whoever writes the flag has to refresh.
        const QSignalBlocker blocker(action_show_col);
        action_show_col->setChecked(value);
    });
    connect(action_show_col, &QAction::toggled, this, [this](bool checked) {
        show_col.set(checked);
        View_Refresh();
    });
    // Rapids and the Program panel have no check box either: the View menu entry and the
    // settings set them (the panel's close button too, through its menu entry).
    watch_flag(show_rapids, nullptr, action_show_rapids);
    // A write of this flag runs refresh_program_panel in place of the default View_Refresh.
    watch_flag(show_program, nullptr, action_show_program, &Application::refresh_program_panel);
    // Turned off, a change on disk is no longer waited for; turned on, the file shown is
    // watched again.
    watch_flag(reload_on_change, nullptr, action_reload_on_change, &Application::settings_taken);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &Application::design_file_touched);
    // QFileSystemWatcher stops following a file once it is renamed or removed. The folder's signal
    // still tells of a new file put in its place, as happens when a program saves by replacing.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &Application::design_file_touched);
    // Single shot, so each start gives one timeout after settle_ms (400 ms). settings_taken leaves
    // out its file watch step while this pointer is null, so the timer has to exist before the
    // call below.
    m_settle_timer = new QTimer(this);
    m_settle_timer->setSingleShot(true);
    m_settle_timer->setInterval(settle_ms);
    connect(m_settle_timer, &QTimer::timeout, this, &Application::settle_timeout);

    const QString settings_file = startup_settings_file();
    // Empty when neither folder holds a settings file; the defaults applied above then stay in
    // force.
    if (!settings_file.isEmpty()) {
        Read_Settings(settings_file);
    }
    // The recent files are saved in the home folder's file: a file in the working folder that
    // is read instead still leaves them to it.
    if (QFileInfo(settings_file) != QFileInfo(settings_path())) take_home_recent_files();
    settings_taken();  // the menus now exist: their entries follow the settings
    apply_command_line(command_line);

    OpenGL_frame->setAcceptDrops(true);

    place_status_bar();
    // Opens the window at its smallest size: the area's 780 by 540 pixels with the menu bar added.
    resize(minimumSizeHint());
}

// Only creates and connects the widgets. No layout manages them and none is given a position here,
// so a widget added here also needs a place in the layout refresh. The helpers take the member
// pointers by reference and fill them in.
void Application::build_left_column()
{
    const auto make_label = [this](QLabel*& label, const char* text) {
        label = new QLabel(QString::fromLatin1(text), m_area);
        label->setTextFormat(Qt::PlainText);
    };
    make_label(Label_show_faces, "Show Faces");
    make_label(Label_show_edges, "Show Edges");
    make_label(Label_show_box, "Show Box");
    make_label(Label_show_axes, "Show Axes");

    const auto make_check = [this](QCheckBox*& box, const char* name) {
        box = new QCheckBox(QStringLiteral(" "), m_area);
        box->setObjectName(QString::fromLatin1(name));
    };
    make_check(Checkbutton_show_faces, "Checkbutton_show_faces");
    make_check(Checkbutton_show_edges, "Checkbutton_show_edges");
    make_check(Checkbutton_show_box, "Checkbutton_show_box");
    make_check(Checkbutton_show_axes, "Checkbutton_show_axes");

    separator2 = new QFrame(m_area);
    separator2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    separator2->setLineWidth(1);

    const auto make_button = [this](QPushButton*& button, const char* text,
                                    void (Application::*action)()) {
        button = new QPushButton(QString::fromLatin1(text), m_area);
        // The button can be reached with Tab, but a mouse click on it does not take the focus away
        // from the widget in use.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, action]() { (this->*action)(); });
    };
    make_button(Compare_Button, "Reload File", &Application::reload_design_file);
    // Made without the helper because Open_Model_File takes a file name and so does not fit the
    // helper's pointer to a function without parameters. The lambda calls it with the default
    // empty name, which asks the user for a file.
    Open_New_Button = new QPushButton(QStringLiteral("Open File"), m_area);
    connect(Open_New_Button, &QPushButton::clicked, this, [this]() { Open_Model_File(); });
    make_button(Clear_Image_Button, "Clear Model", &Application::Clear_Model_memory);

    make_button(Front_Button, "Front", &Application::View_Front);
    make_button(Left_Button, "Left", &Application::View_Left);
    make_button(Right_Button, "Right", &Application::View_Right);
    make_button(Top_Button, "Top", &Application::View_Top);
    make_button(Bottom_Button, "Bott", &Application::View_Bottom);
    make_button(Back_Button, "Back", &Application::View_Back);
    make_button(Iso0_Button, "TFR", &Application::View_Iso0);
    make_button(Iso1_Button, "TLF", &Application::View_Iso1);
    make_button(Iso2_Button, "BLF", &Application::View_Iso2);
    make_button(Iso3_Button, "BFR", &Application::View_Iso3);
    make_button(Iso4_Button, "TRB", &Application::View_Iso4);
    make_button(Iso5_Button, "BRB", &Application::View_Iso5);
    for (QPushButton* corner :
         {Iso0_Button, Iso1_Button, Iso2_Button, Iso3_Button, Iso4_Button, Iso5_Button}) {
        corner->setStyleSheet(QStringLiteral("background-color: grey;"));
    }
}

// Must run before createWidgets calls watch_flag, which needs the entries made here. Those from
// check_entry are only made checkable; their ticks and connections come later. The units entries
// are connected at once, as they stand for a text setting and not a flag.
void Application::build_menus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    QMenu* file_menu = bar->addMenu(QStringLiteral("File"));
    file_menu->addAction(QStringLiteral("Open Settings File"), this,
                         &Application::menu_Read_Settings);
    action_open_design = file_menu->addAction(QStringLiteral("Open Design File"), this,
                                              [this]() { Open_Model_File(); });
    recent_menu = file_menu->addMenu(QStringLiteral("Recent Files"));
    recent_menu->setObjectName(QStringLiteral("recent_menu"));
    action_reload =
        file_menu->addAction(QStringLiteral("Reload File"), this, &Application::reload_design_file);
    action_save_picture = file_menu->addAction(QStringLiteral("Save Picture..."), this,
                                               &Application::menu_Save_Picture);
    action_exit = file_menu->addAction(QStringLiteral("Exit"), this, &Application::menu_File_Quit);
    // Menu shortcuts act while the menu bar is part of the window, and the menus show them.
    action_open_design->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    action_reload->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    action_exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* view_menu = bar->addMenu(QStringLiteral("View"));
    view_menu->addAction(QStringLiteral("Refresh"), this, &Application::View_Refresh);
    view_menu->addSeparator();
    const auto check_entry = [view_menu](const char* text) {
        QAction* entry = view_menu->addAction(QString::fromLatin1(text));
        entry->setCheckable(true);
        return entry;
    };
    action_show_faces = check_entry("Show Faces");
    action_show_edges = check_entry("Show Edges");
    action_show_box = check_entry("Show Box");
    action_show_axes = check_entry("Show Axes");
    action_show_col = check_entry("Show Left Column");
    action_show_rapids = check_entry("Show Rapids");
    action_show_program = check_entry("Show Program");
    build_layers_panel(view_menu);
    build_view_tools(view_menu);
    build_stock_menu(view_menu);
    view_menu->addSeparator();
    // A program's figures: as the program names its lengths, or in inches or millimetres.
    QMenu* units_menu = view_menu->addMenu(QStringLiteral("Units"));
    // An action group is exclusive by default, so ticking one unit unticks the other two.
    units_group = new QActionGroup(this);
    const auto unit_entry = [this, units_menu](const char* text, UnitChoice choice) {
        QAction* entry = units_menu->addAction(QString::fromLatin1(text));
        entry->setCheckable(true);
        units_group->addAction(entry);
        // triggered comes only from the user's choice, not from setChecked. settings_taken can
        // therefore tick the entry without calling set_shown_units again, which would call
        // settings_taken in turn.
        connect(entry, &QAction::triggered, this, [this, choice]() { set_shown_units(choice); });
        return entry;
    };
    action_units_program = unit_entry("As in the Program", UnitChoice::program);
    action_units_in = unit_entry("Inches", UnitChoice::in);
    action_units_mm = unit_entry("Millimeters", UnitChoice::mm);
    action_reload_on_change = check_entry("Reload When Changed");
    action_messages =
        view_menu->addAction(QStringLiteral("Messages"), this, &Application::menu_Messages);

    QMenu* settings_menu = bar->addMenu(QStringLiteral("Settings"));
    settings_menu->addAction(QStringLiteral("General Settings"), this,
                             &Application::GEN_Settings_Window);

    QMenu* help_menu = bar->addMenu(QStringLiteral("Help"));
    help_menu->addAction(QStringLiteral("About"), this, &Application::menu_Help_About);
    help_menu->addAction(QStringLiteral("Help (Web Page)"), this, &Application::menu_Help_Web);
}

// The check box and the View menu entry show one flag; every write of the flag, from either of
// them or from the settings, updates both and refreshes the layout.
void Application::watch_flag(BoolVar& flag, QCheckBox* box, QAction* entry,
                             void (Application::*changed)())
{
    // Box and entry take the flag's value before their signals are connected, so this first copy
    // does not write the flag. The lambdas hold the flag by reference; it must live as long as the
    // window, as the window's own members do.
    if (box != nullptr) {
        box->setChecked(flag.get());
        connect(box, &QCheckBox::toggled, this, [&flag](bool checked) { flag.set(checked); });
    }
    entry->setChecked(flag.get());
    connect(entry, &QAction::toggled, this, [&flag](bool checked) { flag.set(checked); });
    connect(&flag, &BoolVar::written, this, [this, box, entry, changed](bool value) {
        {
            // Ticking the box writes the flag, and this handler then ticks the menu entry.
            // Unblocked, the entry's toggled would write the flag a second time and `changed`
            // would run twice for one click. QSignalBlocker accepts a null box. The inner scope
            // ends the blocking before `changed` runs.
            const QSignalBlocker block_box(box);
            const QSignalBlocker block_entry(entry);
            if (box != nullptr) box->setChecked(value);
            entry->setChecked(value);
        }
        (this->*changed)();
    });
}

void Application::place_status_bar()
{
    const int height = statusbar->fontMetrics().height() + 4;
    statusbar->setGeometry(0, m_area->height() - height, m_area->width(), height);
    // The readout keeps its place at the right end, inside the status bar's sunken frame.
    const int frame = statusbar->frameWidth();
    // An empty readout gets width 0 and is hidden below. Otherwise 12 pixels are added to the
    // text: in a bar 780 wide with a frame of 1, a text of 200 pixels gives a width of 212 and a
    // left edge at 780 - 1 - 212 = 567.
    const int width = readout->text().isEmpty()
                          ? 0
                          : readout->fontMetrics().horizontalAdvance(readout->text()) + 12;
    readout->setGeometry(statusbar->width() - frame - width, frame, width, height - 2 * frame);
    readout->setVisible(width > 0);
    // Comes after the readout has its geometry, because the cursor field is placed to the left of
    // it.
    place_cursor_readout(frame, height);
    const int button_width = cancel_button->sizeHint().width();
    // Uses the same right end as the readout. The button was created later and so is stacked above
    // it while it is visible.
    cancel_button->setGeometry(statusbar->width() - frame - button_width, frame, button_width,
                               height - 2 * frame);
}

void Application::show_readout(const ReadoutFigures& figures)
{
    // The field's width follows its text, so each new text needs the status bar placed again.
    readout->setText(QString::fromStdString(design_readout(figures)));
    place_status_bar();
}

void Application::clear_readout()
{
    // With the design forgotten, refresh_readout returns at once, so a later change of units or
    // settings does not bring the old figures back.
    m_shown_design.reset();
    readout->clear();
    place_status_bar();
}

UnitChoice Application::shown_units() const
{
    return unit_choice(GCODE_SHOWN_UNITS.toStdString());
}

void Application::set_shown_units(UnitChoice choice)
{
    const std::string_view name = unit_choice_name(choice);
    // A string_view need not end in a null character, so its length is passed along. The setting's
    // text is the only record of the choice; shown_units derives the value from it on each call.
    GCODE_SHOWN_UNITS = QString::fromLatin1(name.data(), qsizetype(name.size()));
    settings_taken();
}

ShownLengths Application::shown_lengths() const
{
    if (!m_shown_design) return ShownLengths{};
    // The qualifier is needed: inside the class the plain name finds this member function, which
    // hides the free function of the same name.
    return tessik::shown_lengths(*m_shown_design, shown_units());
}

void Application::refresh_readout()
{
    if (!m_shown_design) return;
    // For a drawing with layers, the Layers panel supplies the figures, since what is shown
    // depends on its check boxes. Other designs use the kept design directly.
    if (m_shown_design->kind == DesignKind::dxf && layers_panel->layer_count() > 0) {
        show_readout(layers_panel->shown_readout(OpenGL_frame->ecoords));
    } else {
        show_readout(readout_figures(*m_shown_design, shown_units()));
    }
    // The playback label shows places in these units too.
    if (program_dock != nullptr && playback_slider != nullptr) {
        // Setting the position the slider already has makes the label anew in the chosen units.
        // The value is held at 0 or above because a negative int turned into size_t would become a
        // huge move count.
        set_playback_position(std::size_t(std::max(playback_slider->value(), 0)));
    }
}

// Brings the window's derived state in line after the settings fields have changed. The null
// checks let it run while the window is still being built: a part whose widget does not exist yet
// is skipped.
void Application::settings_taken()
{
    if (units_group != nullptr) {
        const UnitChoice choice = shown_units();
        QAction* entry = choice == UnitChoice::in   ? action_units_in
                         : choice == UnitChoice::mm ? action_units_mm
                                                    : action_units_program;
        // Holds back the group's own signals only. The entry still reports its change, so the
        // group can untick the entry that was chosen before.
        const QSignalBlocker blocker(units_group);
        entry->setChecked(true);
    }
    if (recent_menu != nullptr) rebuild_recent_menu();
    take_stock_colour_by();
    if (readout != nullptr) refresh_readout();
    if (m_settle_timer != nullptr) {
        // Off, no change is waited for; on (again), a change made meanwhile is taken up.
        if (reload_on_change.get()) {
            design_file_touched();
        } else {
            m_settle_timer->stop();
        }
    }
}

void Application::apply_command_line(const CommandLine& command_line)
{
    // For any other outcome of the parsing the window keeps the state the settings gave it.
    if (command_line.outcome != CommandLine::Outcome::run) {
        return;
    }
    if (!command_line.positional.empty()) {
        MODEL_FILE = file_name_text(command_line.positional.front());
        current_input_file.set(MODEL_FILE);
    }
    // Options are taken in the order given, after the first positional name, so the last one
    // naming a file sets MODEL_FILE. With "a.stl -i b.stl -l c.dxf" the current file is c.dxf,
    // which is also opened on show. With "-l c.dxf -i b.stl" the current file is b.stl until c.dxf
    // is opened on show. A positional name or -i alone opens nothing.
    for (const CommandLineOption& option : command_line.options) {
        switch (option.name) {
            case 'd':
                DEBUG = true;
                break;
            case 'i':
                MODEL_FILE = file_name_text(option.value);
                current_input_file.set(MODEL_FILE);
                break;
            case 'l':
                // Current file, like -i, and opened once the window is shown.
                MODEL_FILE = file_name_text(option.value);
                current_input_file.set(MODEL_FILE);
                m_load_on_show = MODEL_FILE;
                break;
            default:  // -o is accepted and does nothing
                break;
        }
    }
}

QString Application::startup_settings_file() const
{
    // Paths go to the search as bytes in the file system's encoding and come back through
    // decodeName, so names outside ASCII survive the round trip.
    const std::optional<std::string> found =
        find_settings_file(QFile::encodeName(QDir::currentPath()).toStdString(),
                           QFile::encodeName(HOME_DIR).toStdString());
    return found ? QFile::decodeName(QByteArray::fromStdString(*found)) : QString();
}

void Application::set_status(const QString& text, const QString& background)
{
    statusMessage.set(text);
    QPalette palette = statusbar->palette();
    palette.setColor(QPalette::Window, QColor(background));
    statusbar->setPalette(palette);
    // A label does not paint its palette's window colour unless asked to. The colour stays until
    // the next call here: writing statusMessage alone, as Quit_Click does, changes the text and
    // keeps the background.
    statusbar->setAutoFillBackground(true);
}

void Application::menu_Help_About()
{
    QString text = QStringLiteral(
                       "Tessik View version %1\n\n"
                       "A fast viewer for STL meshes, DXF drawings and G-code "
                       "programs.\n\n"
                       "Tessik View project, https://tessik.example.org\n\n")
                       .arg(QString::fromLatin1(version));
    // qVersion names the Qt library the program is running with, which can differ from the one it
    // was built with.
    const char* qt = qVersion();
    text += QStringLiteral("Qt ") + (qt != nullptr ? QString::fromLatin1(qt) : QString());
    message_box(QStringLiteral("About Tessik View"), text);
}

void Application::menu_Help_Web()
{
    try {
        // Calling an empty std::function would throw, so with no opener set the menu entry simply
        // does nothing.
        if (open_url) {
            open_url(QUrl(QString::fromLatin1(help_web_page)));
        }
    } catch (const std::exception&) {
        // Nothing is reported when the browser cannot be opened.
    }
}

void Application::menu_File_Quit()
{
    if (message_ask_ok_cancel(QStringLiteral("Exit"), QStringLiteral("Exiting...."))) {
        Quit_Click();
    }
}

void Application::menu_Messages()
{
    // The dialog deletes itself on closing, which makes this QPointer null, so the next call
    // builds a new one and fills it from load_messages. While it is open, the call only brings it
    // to the front.
    if (messages_window == nullptr) {
        messages_window = new QDialog(this);
        messages_window->setObjectName(QStringLiteral("messages_window"));
        messages_window->setWindowTitle(QStringLiteral("Messages"));
        messages_window->setModal(false);
        messages_window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(messages_window);
        messages_list = new QListWidget(messages_window);
        messages_list->setObjectName(QStringLiteral("messages_list"));
        messages_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        layout->addWidget(messages_list);
        // messages_list is a plain pointer and does not notice its widget going. Without this
        // reset, set_load_messages would write to a deleted list after the window was closed.
        connect(messages_window, &QObject::destroyed, this, [this]() { messages_list = nullptr; });
        messages_window->resize(620, 300);
        messages_list->addItems(load_messages);
    }
    messages_window->show();
    messages_window->raise();
    messages_window->activateWindow();
}

void Application::set_load_messages(QStringList messages)
{
    // Kept whether or not the window is open, so messages from a load made while it was closed are
    // there when it opens.
    load_messages = std::move(messages);
    if (messages_list != nullptr) {
        messages_list->clear();
        messages_list->addItems(load_messages);
    }
}

void Application::menu_Save_Picture()
{
    // Next to the design file, named after it, when there is one.
    const QFileInfo design(MODEL_FILE);
    QString start = design.absolutePath();
    // The design's folder may no longer exist, or there may be no design at all; the dialog then
    // starts in the home folder.
    if (!QFileInfo(start).isDir()) {
        start = HOME_DIR;
    }
    // completeBaseName drops the last suffix only: /parts/gear.v2.stl suggests /parts/gear.v2.png.
    // Without a usable design name the suggestion is picture.png.
    const QString suggested = QDir(start).filePath(
        design.completeBaseName().isEmpty() || MODEL_FILE.contains(QLatin1String("None"))
            ? QStringLiteral("picture.png")
            : design.completeBaseName() + QStringLiteral(".png"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture"), suggested,
                                                QStringLiteral("PNG Pictures (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    // Adds .png only to a name typed without a suffix; any suffix the user gave is kept.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".png");
    }
    save_picture(path);
}

bool Application::save_picture(const QString& path)
{
    const QByteArray png = frame_png(*OpenGL_frame);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // an existing picture as it was. The tests below stop at the first failure: an empty picture
    // never opens the file, and commit is reached only after every byte has been written.
    QSaveFile file(path);
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size() ||
        !file.commit()) {
        set_status(QStringLiteral("Unable to save picture: %1").arg(path), QStringLiteral("red"));
        return false;
    }
    set_status(QStringLiteral("Picture Saved: %1").arg(path), QStringLiteral("white"));
    return true;
}

void Application::Quit_Click()
{
    statusMessage.set(QStringLiteral("Exiting!"));
    close();
}

void Application::KEY_F1()
{
    menu_Help_About();
}
void Application::KEY_F2()
{
    GEN_Settings_Window();
}
void Application::KEY_F5()
{
    View_Refresh();
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        place_status_bar();
        // The status bar is placed first, then the rest of the layout. Returning false lets the
        // area go on to handle its resize itself.
        Master_Configure(this);
        return false;
    }
    if (watched == OpenGL_frame && OpenGL_frame != nullptr) {
        // The result tells Qt whether the event is used up: true keeps it from the view, false
        // passes it on.
        return view_mouse_event(event);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Application::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_load_on_show.isEmpty()) {
        // The exchange empties the field, so a window hidden and shown again does not load the
        // file a second time.
        const QString file = std::exchange(m_load_on_show, QString());
        // After the show has been handled, so the window is on the screen while the file loads.
        QMetaObject::invokeMethod(
            this, [this, file]() { Open_Model_File(file); }, Qt::QueuedConnection);
    }
}

void Application::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Master_Configure(this);
}

}  // namespace tessik
