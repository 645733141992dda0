// Loading design files into the view: the file-open dialog, the dispatch on the extension, the
// STL loader, the DXF and G-code imports, reload, clear and dropped files.
//
// Every file is read through load_design (model/load_design.h), which the command-line tool
// shares, so both show the same geometry and word failures alike. Here the window adds what the
// user sees: the unit question, the failure and message boxes and the status. A load that fails
// part-way still shows what was read, and the status stays red with the reason once the boxes are
// closed.

#include "app/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/layers_panel.h"
#include "app/messages.h"
#include "app/program_text.h"
#include "app/units_dialog.h"
#include "model/load_design.h"
#include "view/core/scene.h"
#include "view/ez_opengl_frame.h"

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

// The text up to its first line feed.
QString first_line(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// What a load builds for the view on the reading thread: the scene, and its buffers filled there
// where the platform allows it (a null filler: the view uploads them itself). A big file's arrays
// and fresh driver memory would otherwise stop the window once the read is done.
struct SceneWork {
    ViewScene scene;
    std::shared_ptr<MeshBufferFiller> filler;

    // The scene of the path rows a load read.
    void build_paths(PathPointList rows, const std::atomic<bool>& cancelled)
    {
        scene.ecoords = std::move(rows);
        scene.build_arrays();
        if (filler && !cancelled.load()) filler->fill_scene(scene, nullptr, cancelled);
    }
};

// The window's side of a SceneWork: hands the scene to the view, and frees, when the load ends,
// whatever was filled that the view did not take (a cancelled or failed load). A fill still
// running after a cancel is not waited for: it sees the stop and frees what it made.
class SceneHandover {
  public:
    explicit SceneHandover(EZ_OpenGL_Frame& view)
        : m_view(view), m_work(std::make_shared<SceneWork>())
    {
        m_work->filler = view.mesh_buffer_filler();
    }
    ~SceneHandover()
    {
        if (m_work->filler) m_view.discard_mesh_buffers(m_work->filler->take_unless_filling());
    }
    SceneHandover(const SceneHandover&) = delete;
    SceneHandover& operator=(const SceneHandover&) = delete;

    // For the reading thread, which may outlive the handover after a cancel.
    const std::shared_ptr<SceneWork>& work() const { return m_work; }

    void show(std::optional<std::vector<std::uint32_t>> edge_index = std::nullopt)
    {
        m_view.adopt_scene(std::move(m_work->scene),
                           m_work->filler ? m_work->filler->take() : std::nullopt,
                           std::move(edge_index));
    }

  private:
    EZ_OpenGL_Frame& m_view;
    std::shared_ptr<SceneWork> m_work;
};

// A read's progress told to its job, which it stops once the job is cancelled.
ReadProgress job_progress(LoadJob& job)
{
    return [&job](std::uint64_t done, std::uint64_t total) {
        job.report(static_cast<std::size_t>(done), static_cast<std::size_t>(total), 0, 100);
        return !job.cancelled.load(std::memory_order_relaxed);
    };
}

// The reason in an STL reader's error, without the file name it starts with ("NAME: reason").
QString stl_failure_reason(const QString& path, const QString& error)
{
    const QString encoded = QString::fromLocal8Bit(QFile::encodeName(path));
    for (const QString& name : {path, encoded}) {
        if (error.startsWith(name + QStringLiteral(": "))) {
            return first_line(error.mid(name.size() + 2));
        }
    }
    return first_line(error);
}

// The lines of a reader's message text, each preceded by a line feed; empty lines dropped.
QStringList message_lines(const std::string& text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads shorter than this show no progress, so small files load without a flicker.
constexpr qint64 progress_delay_ms = 150;

}  // namespace

DesignFileKind design_file_kind(const QString& path)
{
    return design_kind(QFile::encodeName(path).toStdString());
}

void Application::Open_Model_File(const QString& fileselect)
{
    if (m_loading) {
        // A file that arrives while a load runs (a queued drop) opens once that load is done.
        if (!fileselect.isEmpty()) {
            m_pending_file = fileselect;
            m_has_pending_file = true;
        }
        return;
    }
    try {
        QString file = fileselect;
        if (file.isEmpty()) {
            QString start = QFileInfo(MODEL_FILE).path();
            if (!QFileInfo(start).isDir()) {
                start = HOME_DIR;
            }
            file = QFileDialog::getOpenFileName(this, QString(), start, design_file_filters);
        }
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

bool Application::begin_load(const QString& file)
{
    if (m_loading) {
        m_pending_file = file;
        m_has_pending_file = true;
        return false;
    }
    m_loading = true;
    return true;
}

void Application::end_load()
{
    m_loading = false;
    refresh_program_panel();
    if (m_has_pending_file) {
        m_has_pending_file = false;
        const QString next = m_pending_file;
        QMetaObject::invokeMethod(
            this, [this, next]() { Open_Model_File(next); }, Qt::QueuedConnection);
    }
}

void Application::load_STL(const QString& input_file)
{
    if (!begin_load(input_file)) {
        return;
    }
    set_status(QStringLiteral("Loading File: %1").arg(input_file), QStringLiteral("yellow"));
    // One pass over what is pending, so the yellow status shows before the read blocks the
    // window. User input waits: a second load cannot start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        SceneHandover handover(*OpenGL_frame);
        auto edges = std::make_shared<std::optional<std::vector<std::uint32_t>>>();
        const bool build_edges = OpenGL_frame->draw_edges || OpenGL_frame->draw_faces;
        const std::string path = QFile::encodeName(input_file).toStdString();
        const bool read =
            run_read([work = handover.work(), edges, build_edges, path](LoadJob& job) {
                // The bytes in large pieces with their progress, then the triangles; a file that
                // cannot be read this way is left to the reader and its own message.
                TriangleMesh& mesh = work->scene.STLmesh;
                std::string bytes;
                if (read_file_with_progress(path, job, 0, 60, bytes)) {
                    if (job.cancelled.load()) return;
                    mesh = read_stl_buffer(bytes, path);
                    std::string().swap(bytes);
                } else if (!job.cancelled.load()) {
                    mesh = read_stl(path);
                }
                if (job.cancelled.load()) return;
                work->scene.build_arrays();
                // The view's edge index is the slow part of showing a big mesh: built here, the
                // window does not stop for it. Without memory for it the view builds it itself.
                if (build_edges) {
                    try {
                        *edges = mesh_edge_index(mesh);
                    } catch (const std::bad_alloc&) {
                    }
                }
                if (work->filler && !job.cancelled.load()) {
                    const std::vector<std::uint32_t>* index = *edges ? &**edges : nullptr;
                    if (work->filler->fill_scene(work->scene, index, job.cancelled)) {
                        edges->reset();  // uploaded
                    }
                }
                job.percent.store(100);
            });
        if (!read) {
            show_cancelled(input_file);
            end_load();
            return;
        }
        handover.show(std::move(*edges));
        show_readout(mesh_readout_figures(OpenGL_frame->STLmesh));
        set_status(QStringLiteral("STL Load Complete"), QStringLiteral("white"));
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
        try {
            OpenGL_frame->init_VBO();
        } catch (const std::exception&) {
            // The view keeps whatever it could build; the status below says the load failed.
        }
        const QString reason = stl_failure_reason(input_file, QString::fromUtf8(error.what()));
        set_status(QStringLiteral("STL Load Failed: %1: %2").arg(input_file, reason),
                   QStringLiteral("red"));
        set_load_messages({reason});
    }
    View_Refresh();
    end_load();
}

void Application::Open_DXF(const QString& filemname)
{
    if (!begin_load(filemname)) {
        return;
    }
    try {
        import_dxf_into_view(filemname);
    } catch (const std::exception& error) {
        // What the import could not handle itself (memory for the segments or the scene): the
        // view shows nothing of the file, and the status says why.
        const QString text = QString::fromUtf8(error.what());
        show_import_failure(dxf_failed_title, text, text,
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

void Application::import_dxf_into_view(const QString& filemname)
{
    // A drawing that names no unit asks the user; Cancel gives no unit and ends the import.
    // It is asked on the window's thread while the worker waits for the answer.
    const auto ask_user = [this]() -> std::optional<std::string> {
        const std::optional<QString> unit = UnitsDialog::ask(this);
        if (!unit) {
            return std::nullopt;
        }
        return unit->toStdString();
    };
    auto result = std::make_shared<LoadedDesign>();
    SceneHandover handover(*OpenGL_frame);
    const std::string path = QFile::encodeName(filemname).toStdString();
    const QString status_before = statusMessage.get();
    const QColor background_before = statusbar->palette().color(QPalette::Window);
    const auto read = [this, result, work = handover.work(), path, ask_user](LoadJob& job) {
        LoadOptions options;
        options.ask_unit = [&]() { return ask_on_window_thread(job, ask_user); };
        options.progress = job_progress(job);
        *result = load_design(DesignKind::dxf, path, options);
        // Only a drawing that is read shows its rows (see below).
        if (result->end != LoadEnd::cancelled && result->end != LoadEnd::unreadable &&
            !job.cancelled.load()) {
            work->build_paths(std::move(result->ecoords), job.cancelled);
        }
    };
    if (!run_read(read)) {
        show_cancelled(filemname);
        return;
    }
    restore_status(status_before, background_before);
    LoadedDesign& loaded = *result;

    if (loaded.end == LoadEnd::cancelled) {
        // The unit question was cancelled: nothing more happens, as the user asked.
        return;
    }
    const std::optional<QString> failure =
        loaded.failure ? std::optional<QString>(QString::fromUtf8(*loaded.failure)) : std::nullopt;
    if (loaded.end == LoadEnd::unreadable) {
        // The reader could not read the text at all (a binary drawing, a read error).
        const QString reason = first_line(*failure);
        set_status(dxf_failed_title + reason, QStringLiteral("red"));
        set_load_messages({reason});
        View_Refresh();
        return;
    }

    if (loaded.end == LoadEnd::error) {
        show_import_failure(dxf_failed_title, *failure, *failure,
                            QStringLiteral("DXF reader, reading %1").arg(filemname));
    }
    QStringList reported;
    if (failure) {
        reported << first_line(*failure);
    }
    if (loaded.dxf_summary) {
        message_box(QStringLiteral("DXF Import:"), QString::fromUtf8(*loaded.dxf_summary));
        reported << message_lines(*loaded.dxf_summary);
    }
    set_load_messages(reported);
    const ReadoutFigures figures = readout_figures(loaded);
    show_design_layers(loaded, handover.work()->scene.ecoords.size(), figures);
    handover.show();
    show_readout(figures);
    // After a reader error the drawing shows what was flattened before it, and the status
    // keeps saying that the load failed.
    if (failure) {
        set_status(dxf_failed_title + first_line(*failure), QStringLiteral("red"));
    } else {
        set_status(QStringLiteral("DXF Load Complete"), QStringLiteral("white"));
    }
    View_Refresh();
}

void Application::Open_G_Code(const QString& filename)
{
    if (!begin_load(filename)) {
        return;
    }
    try {
        import_g_code_into_view(filename);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        show_import_failure(gcode_failed_title, text,
                            QStringLiteral("Filename: %1\n%2").arg(filename, text),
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

void Application::import_g_code_into_view(const QString& filename)
{
    auto result = std::make_shared<LoadedDesign>();
    const std::string path = QFile::encodeName(filename).toStdString();
    const QString status_before = statusMessage.get();
    const QColor background_before = statusbar->palette().color(QPalette::Window);
    // With the Program panel open, the read indexes the program's lines too.
    auto text = std::make_shared<std::shared_ptr<ProgramText>>();
    const bool list_lines = show_program.get();
    SceneHandover handover(*OpenGL_frame);
    const bool read =
        run_read([result, work = handover.work(), path, text, list_lines](LoadJob& job) {
            LoadOptions options;
            options.progress = job_progress(job);
            *result = load_design(DesignKind::gcode, path, options);
            if (!job.cancelled.load()) work->build_paths(std::move(result->ecoords), job.cancelled);
            if (list_lines && !job.cancelled.load()) {
                try {
                    *text = std::make_shared<ProgramText>(path, &job.cancelled);
                } catch (const std::exception&) {
                    // The panel opens the file again and reports why it cannot.
                }
            }
        });
    if (!read) {
        show_cancelled(filename);
        return;
    }
    m_shown_program = filename;
    m_read_text = std::move(*text);
    restore_status(status_before, background_before);
    LoadedDesign& loaded = *result;
    QStringList reported;
    for (const std::string& message : loaded.messages) {
        fmessage(QString::fromStdString(message));
        reported << QString::fromStdString(message);
    }

    const std::optional<QString> failure =
        loaded.failure ? std::optional<QString>(QString::fromUtf8(*loaded.failure)) : std::nullopt;
    if (loaded.end == LoadEnd::error) {
        show_import_failure(gcode_failed_title, *failure,
                            QStringLiteral("Filename: %1\n%2").arg(filename, *failure),
                            QStringLiteral("G-code reader, reading %1").arg(filename));
    } else if (loaded.end == LoadEnd::unreadable) {
        // The reader's message about a file it cannot open goes where its other messages go.
        // (It prints why it stopped part-way itself.)
        fmessage(*failure);
    }
    if (failure && !reported.contains(first_line(*failure))) {
        reported << first_line(*failure);
    }
    set_load_messages(reported);
    const ReadoutFigures figures = readout_figures(loaded);
    handover.show();
    OpenGL_frame->set_rapids(std::move(loaded.rapids));
    show_readout(figures);
    if (failure) {
        set_status(gcode_failed_title + first_line(*failure), QStringLiteral("red"));
    } else {
        set_status(QStringLiteral("G-Code Load Complete"), QStringLiteral("white"));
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
    if (MODEL_FILE.isEmpty()) {
        return;
    }
    Open_Model_File(MODEL_FILE);
}

bool Application::run_read(std::function<void(LoadJob&)> read)
{
    auto job = std::make_shared<LoadJob>();
    const auto work = [job, read = std::move(read), hook = before_read]() {
        try {
            if (hook) {
                hook(*job);
            }
            read(*job);
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->finished.store(true, std::memory_order_release);
    };
    try {
        // Detached: a cancelled read ends in the background without holding the window (G-code
        // and DXF reads stop at their next chunk), and only the job and the read's own storage
        // outlive the wait.
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();  // no thread to be had: read here, as the window always used to
    }

    m_job = job;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    int shown_percent = -2;
    connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (job->finished.load(std::memory_order_acquire) || job->cancelled.load()) {
            loop.quit();
            return;
        }
        // Quick reads show nothing; longer ones their progress and the Cancel button.
        if (clock.elapsed() < progress_delay_ms) {
            return;
        }
        const int percent = job->percent.load();
        if (percent != shown_percent) {
            shown_percent = percent;
            set_status(percent < 0 ? QStringLiteral("Loading File")
                                   : QStringLiteral("Loading File %1 %").arg(percent),
                       QStringLiteral("yellow"));
        }
        if (cancel_button->isHidden()) {
            place_status_bar();
            cancel_button->show();
        }
    });
    if (!job->finished.load(std::memory_order_acquire)) {
        poll.start();
        loop.exec();
    }
    m_job.reset();
    cancel_button->hide();
    if (!job->finished.load(std::memory_order_acquire)) {
        // Cancelled, or the event loop is ending with the program.
        job->cancelled.store(true);
        return false;
    }
    if (job->failure) {
        std::rethrow_exception(job->failure);
    }
    return !job->cancelled.load();
}

void Application::cancel_load()
{
    if (m_job) {
        m_job->cancelled.store(true);
    }
}

void Application::show_cancelled(const QString& file)
{
    clear_after_failure();
    clear_readout();
    set_load_messages({});
    set_status(QStringLiteral("Loading Cancelled: %1").arg(file), QStringLiteral("white"));
    View_Refresh();
}

void Application::restore_status(const QString& text, const QColor& background)
{
    statusMessage.set(text);
    QPalette palette = statusbar->palette();
    palette.setColor(QPalette::Window, background);
    statusbar->setPalette(palette);
}

std::optional<std::string> Application::ask_on_window_thread(
    LoadJob& job, const std::function<std::optional<std::string>()>& ask)
{
    // Only the read the window waits for may ask; an abandoned one gets no answer.
    const auto ask_if_current = [this, &job, &ask]() -> std::optional<std::string> {
        if (m_job.get() != &job || job.cancelled.load()) {
            return std::nullopt;
        }
        return ask();
    };
    if (QThread::currentThread() == thread()) {
        return ask_if_current();
    }
    if (job.cancelled.load()) {
        return std::nullopt;
    }
    std::optional<std::string> answer;
    QMetaObject::invokeMethod(
        this, [&answer, &ask_if_current]() { answer = ask_if_current(); },
        Qt::BlockingQueuedConnection);
    return answer;
}

void Application::Clear_Model_memory()
{
    // A read in progress is given up first: its file would otherwise appear after the clear.
    cancel_load();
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

Qt::DropAction Application::drop_new(QDropEvent* event)
{
    activateWindow();
    raise();
    const QMimeData* mime = event->mimeData();
    if (mime != nullptr && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            const QString path = url.toLocalFile();
            if (path.isEmpty()) {
                continue;
            }
            // Opened after the drop has returned, so a message box of the load never holds the
            // drag source.
            QMetaObject::invokeMethod(
                this, [this, path]() { Open_Model_File(path); }, Qt::QueuedConnection);
            break;
        }
    }
    return event->proposedAction();
}

}  // namespace tessik
