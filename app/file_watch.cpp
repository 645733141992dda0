// Reloading the design file once it has changed on disk, keeping the view.
//
// The file and its folder are watched (QFileSystemWatcher): CAM programs often write a program
// anew by deleting it and creating it again, which a watch of the file alone loses. Every change
// restarts a timer; the file is read again only once it has rested for settle_ms with the same
// stamp (size, time, inode), so a file still being written is not read half-way. A change that
// comes during a load, or while a dialog or box is open, waits for its end: loads never stack.
// A file that is gone leaves the model shown, with a status saying so; once it is back it is
// read again.

#include "app/application.h"
#include "app/file_names.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/program_view.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

void Application::watch_design_file(const QString& file, const std::optional<FileStamp>& stamp)
{
    unwatch_design_file();
    if (file.isEmpty()) return;
    m_watched_file = file;
    m_watched_stamp = stamp;
    m_settling_stamp = stamp;
    m_reported_missing = false;
    const QFileInfo info(file);
    if (info.exists()) m_watcher->addPath(file);
    if (QFileInfo(info.absolutePath()).isDir()) m_watcher->addPath(info.absolutePath());
    // A change made while the file was read came before the watch: it is taken up now.
    design_file_touched();
}

void Application::unwatch_design_file()
{
    if (!m_watcher->files().isEmpty()) m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    m_watched_file.clear();
    m_watched_stamp.reset();
    m_settling_stamp.reset();
    m_settle_timer->stop();
}

void Application::design_file_touched()
{
    if (m_watched_file.isEmpty() || !reload_on_change.get()) return;
    // A file deleted, or replaced by a rename, is no longer watched: once it is there again it
    // is watched anew.
    if (!m_watcher->files().contains(m_watched_file) && QFileInfo::exists(m_watched_file)) {
        m_watcher->addPath(m_watched_file);
    }
    const std::optional<FileStamp> now = stamp_of_path(file_name_bytes(m_watched_file));
    if (now == m_watched_stamp && !m_settle_timer->isActive())
        return;  // another file of the folder
    m_settling_stamp = now;
    m_settle_timer->start();
}

void Application::settle_timeout()
{
    if (m_watched_file.isEmpty() || !reload_on_change.get()) return;
    const std::optional<FileStamp> now = stamp_of_path(file_name_bytes(m_watched_file));
    if (now != m_settling_stamp) {
        // Still being written: wait for it to rest.
        m_settling_stamp = now;
        m_settle_timer->start();
        return;
    }
    if (now == m_watched_stamp) return;  // as it was read after all
    if (!now) {
        if (!m_reported_missing) {
            m_reported_missing = true;
            set_status(QStringLiteral("The design file is gone: %1 (the model shown is the last "
                                      "one read)")
                           .arg(m_watched_file),
                       QStringLiteral("yellow"));
        }
        return;
    }
    if (m_loading) {
        m_reload_after_load = true;
        return;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        // Not under an open dialog or box: once it is closed.
        m_settle_timer->start();
        return;
    }
    if (m_watched_file != MODEL_FILE) return;
    reload_keeping_view();
}

namespace {

// Whether a design with bounds `after` can keep the camera of one with bounds `before`: both
// hold something, and the centre and the size of the new one are within a tenth of the old one's
// size (half its diagonal).
bool bounds_close(const DesignBounds& before, const DesignBounds& after)
{
    if (before.empty || after.empty) return false;
    double radius_before = 0.0;
    double radius_after = 0.0;
    double shift = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double size_before = before.max[axis] - before.min[axis];
        const double size_after = after.max[axis] - after.min[axis];
        radius_before += size_before * size_before / 4.0;
        radius_after += size_after * size_after / 4.0;
        const double centre_shift =
            (after.max[axis] + after.min[axis] - before.max[axis] - before.min[axis]) / 2.0;
        shift += centre_shift * centre_shift;
    }
    radius_before = std::sqrt(radius_before);
    radius_after = std::sqrt(radius_after);
    const double allowed = 0.1 * radius_before;
    return std::fabs(radius_after - radius_before) <= allowed && std::sqrt(shift) <= allowed;
}

}  // namespace

void Application::reload_keeping_view()
{
    if (MODEL_FILE.isEmpty()) return;
    if (m_loading) {
        // A reload during a load starts that load again from the file as it is now.
        replace_load(MODEL_FILE);
        return;
    }
    std::optional<KeptView> kept;
    if (m_shown_design && m_watched_file == MODEL_FILE) {
        kept.emplace();
        kept->camera = OpenGL_frame->camera;
        kept->bounds = m_shown_design->bounds;
        kept->line = program_view != nullptr ? program_view->selected_line() : 0;
    }
    m_kept_view = std::move(kept);
    Open_Model_File(MODEL_FILE);
    m_kept_view.reset();
}

void Application::restore_kept_view(const LoadedDesign& loaded)
{
    if (!m_kept_view) return;
    if (bounds_close(m_kept_view->bounds, loaded.bounds))
        OpenGL_frame->camera = m_kept_view->camera;
    m_restore_line = m_kept_view->line;
}

}  // namespace tessik
