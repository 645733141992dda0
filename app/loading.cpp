// Loading design files into the view: the file-open dialog, the dispatch on the extension, the
// three loaders, reload and clear.
//
// Every kind of file is read through load_design (model/load_design.h), which the command-line
// tool shares, so both show the same geometry and word failures alike; the read runs on a worker
// thread (app/load_runner.cpp), which also builds the view's scene (view/scene_handover.h). Here
// the window adds what the user sees, the same way for every kind: the unit question, the
// failure and message boxes, the Messages list, the readout and the status. A load that fails
// part-way still shows what was read, and the status stays red with the reason once the boxes are
// closed.

#include "app/application.h"
#include "app/file_names.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "app/layers_panel.h"
#include "app/messages.h"
#include "app/program_text.h"
#include "app/units_dialog.h"
#include "model/load_design.h"
#include "view/core/process_memory.h"
#include "view/ez_opengl_frame.h"
#include "view/scene_handover.h"

namespace tessik {

namespace {

// The G-code patterns are those the desktop's MIME type for G-code programs claims
// (packaging/tessik-view-mime.xml).
const QString design_file_filters = QStringLiteral(
    "Design Files (*.stl *.dxf *.ngc *.tap *.nc *.gcode);;"
    "STL Files (*.stl);;"
    "DXF Files (*.dxf);;"
    "G-Code Files (*.ngc *.tap *.nc *.gcode);;"
    "All Files (*)");

const QString dxf_failed_title = QStringLiteral("DXF Load Failed:");
// Two blanks at the end: the status text and the box title are written this way.
const QString gcode_failed_title = QStringLiteral("G-Code Load Failed:  ");

// How the window words the end of a load of each kind.
struct KindWords {
    QString failed;    // the start of a red status (and a failure box's title)
    QString complete;  // the status of a load that read the whole file
    QString reader;    // names the reader in the debug report of an error
};

KindWords words_for(DesignKind kind, const QString& file)
{
    switch (kind) {
        case DesignKind::stl:
            return {QStringLiteral("STL Load Failed: %1: ").arg(file),
                    QStringLiteral("STL Load Complete"), QStringLiteral("STL reader")};
        case DesignKind::dxf:
            return {dxf_failed_title, QStringLiteral("DXF Load Complete"),
                    QStringLiteral("DXF reader")};
        case DesignKind::gcode:
            break;
    }
    return {gcode_failed_title, QStringLiteral("G-Code Load Complete"),
            QStringLiteral("G-code reader")};
}

// The text of a failure box: a program's names the file first, a drawing's error names it itself.
QString failure_box_text(DesignKind kind, const QString& file, const QString& failure)
{
    return kind == DesignKind::gcode ? QStringLiteral("Filename: %1\n%2").arg(file, failure)
                                     : failure;
}

// The text up to its first line feed.
QString first_line(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// The lines of a reader's message text, each preceded by a line feed; empty lines dropped.
QStringList message_lines(const std::string& text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The share of a load's progress its read takes; building the view's scene from what was read
// (the mesh's lines, a big design's stand-in) takes the rest, so the figure never stands still.
constexpr int read_share = 80;

// A read's progress told to its job, which it stops once the job is cancelled; the span is the
// part of the load the step takes.
ReadProgress job_progress(LoadJob& job, int from, int to)
{
    return [&job, from, to](std::uint64_t done, std::uint64_t total) {
        job.report(static_cast<std::size_t>(done), static_cast<std::size_t>(total), from, to);
        return !job.cancelled.load(std::memory_order_relaxed);
    };
}

// Whether a load's scene is shown: not when the load was cancelled (the unit question), nor for a
// mesh or drawing that could not be read at all. A program is shown whatever it held, so its
// (empty) readout and rapids replace the last ones.
bool shows_scene(const LoadedDesign& loaded)
{
    if (loaded.end == ReadEnd::cancelled) return false;
    return loaded.kind == DesignKind::gcode || loaded.end != ReadEnd::unreadable;
}

// What the readout of a load is made from: its counts, bounds, units and run time, without its
// rows, mesh, layers or messages.
LoadedDesign readout_source(const LoadedDesign& loaded)
{
    LoadedDesign source;
    source.kind = loaded.kind;
    source.unit = loaded.unit;
    source.program_unit = loaded.program_unit;
    source.bounds = loaded.bounds;
    source.triangles = loaded.triangles;
    source.segments = loaded.segments;
    source.moves = loaded.moves;
    source.message_count = loaded.message_count;
    source.run_seconds = loaded.run_seconds;
    return source;
}

// A failure as a line of the program's output: with the file's name in front unless the reason
// names the file itself.
QString with_file_name(const QString& file, const QString& reason)
{
    return reason.contains(file) ? reason : QStringLiteral("%1: %2").arg(file, reason);
}

}  // namespace

DesignFileKind design_file_kind(const QString& path)
{
    return design_kind(file_name_bytes(path));
}

QString Application::choose_design_file()
{
    QString start = QFileInfo(MODEL_FILE).path();
    if (!QFileInfo(start).isDir()) {
        start = HOME_DIR;
    }
    return QFileDialog::getOpenFileName(this, QString(), start, design_file_filters);
}

void Application::replace_load(const QString& file)
{
    m_pending_file = file;
    m_has_pending_file = true;
    cancel_load();
}

void Application::Open_Model_File(const QString& fileselect)
{
    if (m_loading) {
        if (fileselect.isEmpty()) {
            // Open during a load: the load goes on while the user chooses; a file chosen
            // replaces it at once.
            const QString chosen = choose_design_file();
            if (!chosen.isEmpty()) replace_load(chosen);
            return;
        }
        // A file that arrives while a load runs (a queued drop) opens once that load is done.
        m_pending_file = fileselect;
        m_has_pending_file = true;
        return;
    }
    try {
        QString file = fileselect.isEmpty() ? choose_design_file() : fileselect;
        if (file.isEmpty()) {
            return;
        }
        OpenGL_frame->init_VBO();
        OpenGL_frame->set_rapids({});
        forget_program();
        layers_panel->clear();
        set_load_messages({});
        clear_readout();
        MODEL_FILE = file;
        if (QFileInfo(file).isFile()) add_recent_file(file);
        switch (design_file_kind(file)) {
            case DesignFileKind::stl:
                load_STL(file);
                break;
            case DesignFileKind::dxf:
                Open_DXF(file);
                break;
            case DesignFileKind::gcode:
                Open_G_Code(file);
                break;
        }
    } catch (const std::exception& error) {
        set_status(QStringLiteral("Unable to open design file: %1").arg(fileselect),
                   QStringLiteral("red"));
        fmessage(QString::fromUtf8(error.what()));
    }
}

void Application::load_STL(const QString& input_file)
{
    if (!begin_load(input_file)) {
        return;
    }
    set_status(QStringLiteral("Loading File: %1").arg(input_file), QStringLiteral("yellow"));
    // One pass over what is pending, so the yellow status shows before the read starts. User
    // input waits: a second load cannot start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        load_into_view(DesignKind::stl, input_file);
    } catch (const std::exception& error) {
        // What the load could not handle itself (memory for the mesh or the scene): the view
        // shows nothing of the file, and the status says why.
        const QString text = QString::fromUtf8(error.what());
        fmessage(text);
        clear_after_failure();
        const QString reason = first_line(text);
        set_status(words_for(DesignKind::stl, input_file).failed + reason, QStringLiteral("red"));
        set_load_messages({reason});
        View_Refresh();
    }
    end_load();
}

void Application::Open_DXF(const QString& filemname)
{
    if (!begin_load(filemname)) {
        return;
    }
    try {
        load_into_view(DesignKind::dxf, filemname);
    } catch (const std::exception& error) {
        // What the import could not handle itself (memory for the segments or the scene): the
        // view shows nothing of the file, and the status says why.
        const QString text = QString::fromUtf8(error.what());
        show_import_failure(dxf_failed_title, text,
                            failure_box_text(DesignKind::dxf, filemname, text),
                            QStringLiteral("Open_DXF(%1)").arg(filemname));
        clear_after_failure();
        View_Refresh();
    } catch (...) {
        fmessage(QStringLiteral("Unable To open Drawing Exchange File (DXF) file."));
        debug_message(
            QStringLiteral("Open_DXF stopped without an error message: %1").arg(filemname));
    }
    end_load();
}

void Application::Open_G_Code(const QString& filename)
{
    if (!begin_load(filename)) {
        return;
    }
    try {
        load_into_view(DesignKind::gcode, filename);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        show_import_failure(gcode_failed_title, text,
                            failure_box_text(DesignKind::gcode, filename, text),
                            QStringLiteral("Open_G_Code(%1)").arg(filename));
        clear_after_failure();
        View_Refresh();
    } catch (...) {
        set_status(gcode_failed_title + QStringLiteral("reading stopped without a message"),
                   QStringLiteral("red"));
        debug_message(
            QStringLiteral("Open_G_Code stopped without an error message: %1").arg(filename));
    }
    end_load();
}

void Application::load_into_view(DesignKind kind, const QString& file)
{
    // A drawing that names no unit asks the user; Cancel gives no unit and ends the import.
    // It is asked on the window's thread while the worker waits for the answer.
    const auto ask_user = [this](std::string_view preset) -> std::optional<std::string> {
        const std::optional<QString> unit = UnitsDialog::ask(
            this, QString::fromLatin1(preset.data(), static_cast<qsizetype>(preset.size())));
        if (!unit) {
            return std::nullopt;
        }
        return unit->toStdString();
    };
    const std::string path = file_name_bytes(file);
    const QString status_before = statusMessage.get();
    const QColor background_before = statusbar->palette().color(QPalette::Window);
    auto result = std::make_shared<LoadedDesign>();
    // With the Program panel open, a G-code read indexes the program's lines too.
    auto text = std::make_shared<std::shared_ptr<ProgramText>>();
    const bool list_lines = kind == DesignKind::gcode && show_program.get();
    // The scene, with the mesh's line data and a big design's stand-in, is built on the worker,
    // so the window does not stop for it.
    SceneHandover handover(*OpenGL_frame);
    const std::string default_units = gcode_default_units(GCODE_DEFAULT_UNITS.toStdString());
    // The run time's rates; a setting that does not read keeps the default.
    RunTimeOptions run_time;
    run_time.rapid_rate =
        parse_rapid_rate(GCODE_RAPID_RATE.toStdString()).value_or(run_time.rapid_rate);
    run_time.acceleration =
        parse_accelerations(GCODE_ACCELERATION.toStdString()).value_or(run_time.acceleration);
    // The file as the read finds it, for the watch that follows it: a change during the read
    // reads it again.
    const std::optional<FileStamp> stamp = stamp_of_path(path);
    const auto read = [this, kind, path, result, build = handover.build(), text, list_lines,
                       ask_user, default_units, run_time](LoadJob& job) {
        LoadOptions options;
        options.gcode.default_units = default_units;
        options.gcode.run_time = run_time;
        if (kind == DesignKind::dxf) {
            // The question may outlive this call (a cancelled read stops waiting for it): it
            // holds its own copies.
            options.ask_unit = [this, &job, ask_user](std::string_view preset) {
                return ask_on_window_thread(
                    job, [ask_user, unit = std::string(preset)]() { return ask_user(unit); });
            };
        }
        options.progress = job_progress(job, 0, read_share);
        *result = load_design(kind, path, options);
        if (job.cancelled.load() || !shows_scene(*result)) return;
        ViewScene& scene = build->scene;
        if (kind == DesignKind::stl) {
            scene.STLmesh = std::move(result->mesh);
        } else {
            scene.ecoords = std::move(result->ecoords);
        }
        scene.build_arrays(build->lines, job_progress(job, read_share, 100));
        // The reader's and the builder's scratch space, freed on this thread, back to the
        // system rather than kept in this thread's heap for the window's whole run.
        return_freed_memory();
        if (list_lines && !job.cancelled.load()) {
            try {
                *text = std::make_shared<ProgramText>(path, &job.cancelled);
            } catch (const std::exception&) {
                // The panel opens the file again and reports why it cannot.
            }
        }
    };
    if (!run_read(read)) {
        show_cancelled(file);
        return;
    }
    restore_status(status_before, background_before);
    if (kind == DesignKind::gcode) {
        m_shown_program = file;
        m_read_text = std::move(*text);
    }
    present_load(kind, file, *result, handover);
    if (result->end == ReadEnd::cancelled) {
        unwatch_design_file();
    } else {
        watch_design_file(file, stamp);
    }
}

void Application::present_load(DesignKind kind, const QString& file, LoadedDesign& loaded,
                               SceneHandover& handover)
{
    if (loaded.end == ReadEnd::cancelled) {
        // The unit question was cancelled: the load ends there, and the view (empty since the
        // load began), the title, the status and Reload all say so, as after Esc.
        show_cancelled(file);
        return;
    }
    const KindWords words = words_for(kind, file);
    const std::optional<QString> failure =
        loaded.failure ? std::optional<QString>(QString::fromUtf8(*loaded.failure)) : std::nullopt;
    QStringList reported;
    if (kind == DesignKind::gcode) {
        // A program's warnings, with their lines, go to standard output and the list.
        for (const std::string& message : loaded.messages) {
            fmessage(QString::fromStdString(message));
            reported << QString::fromStdString(message);
        }
    }
    if (loaded.end == ReadEnd::failed) {
        // The reader raised an error: a box says so; what was read before it is shown.
        show_import_failure(words.failed, *failure, failure_box_text(kind, file, *failure),
                            QStringLiteral("%1, reading %2").arg(words.reader, file));
    } else if (loaded.end == ReadEnd::unreadable && kind != DesignKind::dxf) {
        // Why a mesh or program could not be read goes where the reader's messages go; a
        // program's reader prints why it stopped part-way itself.
        fmessage(kind == DesignKind::stl ? with_file_name(file, *failure) : *failure);
    }
    if (failure && !reported.contains(first_line(*failure))) {
        reported << first_line(*failure);
    }
    if (loaded.dxf_summary && shows_scene(loaded)) {
        message_box(QStringLiteral("DXF Import:"), QString::fromUtf8(*loaded.dxf_summary));
        reported << message_lines(*loaded.dxf_summary);
    }
    const std::optional<QString> changed =
        loaded.changed_while_read
            ? std::optional<QString>(QString::fromUtf8(*loaded.changed_while_read))
            : std::nullopt;
    if (changed) {
        fmessage(*changed);
        reported << *changed;
    }
    set_load_messages(reported);
    if (shows_scene(loaded)) {
        m_shown_design = readout_source(loaded);
        const ReadoutFigures figures = readout_figures(loaded, shown_units());
        PathFacts facts = path_facts_of(kind, loaded);
        if (kind == DesignKind::dxf) {
            show_design_layers(loaded, handover.build()->scene.ecoords.size(), figures);
        }
        handover.show();
        if (kind == DesignKind::gcode) {
            OpenGL_frame->set_rapids(std::move(loaded.rapids));
            line_times = std::make_shared<const LineTimes>(std::move(loaded.line_times));
        }
        m_design_unit = QString::fromStdString(loaded.unit);
        OpenGL_frame->set_path_facts(std::move(facts), std::string(short_unit(loaded.unit)));
        show_readout(figures);
        restore_kept_view(loaded);
    }
    // After a reader error the view shows what was read before it, and the status keeps saying
    // that the load failed.
    // A file that changed while it was read is shown as read, with a warning: what is drawn may
    // be in no version of the file, and Reload reads it again.
    if (failure) {
        set_status(words.failed + first_line(*failure), QStringLiteral("red"));
    } else if (changed) {
        set_status(*changed, QStringLiteral("yellow"));
    } else {
        set_status(words.complete, QStringLiteral("white"));
    }
    View_Refresh();
}

void Application::show_import_failure(const QString& title, const QString& error,
                                      const QString& box_text, const QString& where)
{
    set_status(title + first_line(error), QStringLiteral("red"));
    message_box(title, box_text);
    debug_message(QStringLiteral("%1\n%2").arg(where, error));
}

void Application::clear_after_failure()
{
    try {
        forget_program();
        OpenGL_frame->set_rapids({});
        OpenGL_frame->init_VBO();
    } catch (const std::exception&) {
        // The view keeps whatever it could build; the status says the load failed.
    }
}

void Application::reload_design_file()
{
    // The camera, the line selected and the layers hidden stay (app/file_watch.cpp).
    reload_keeping_view();
}

void Application::Clear_Model_memory()
{
    // A read in progress is given up first: its file would otherwise appear after the clear.
    cancel_load();
    unwatch_design_file();
    try {
        OpenGL_frame->init_VBO();
        OpenGL_frame->set_rapids({});
        forget_program();
        refresh_program_panel();
        layers_panel->clear();
        set_load_messages({});
        clear_readout();
        set_status(QStringLiteral("Design Data Cleared"), QStringLiteral("white"));
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
    }
    View_Refresh();
}

}  // namespace tessik
