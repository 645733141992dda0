// File > Recent Files: the design files opened last, kept in the settings file's RECENT_FILES
// line. The list is saved in the home folder's settings file as each file opens, by changing that
// line alone (with_setting_line), so the other settings stay as they were saved: what the window
// changed without Save is not saved with it.

#include "app/application.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <exception>
#include <string>
#include <vector>

#include "app/messages.h"
#include "model/atomic_file.h"
#include "model/file_bytes.h"
#include "model/settings_file.h"

namespace tessik {

namespace {

// Saves the list in the settings file at `path` (made when there is none); a failure is said on
// standard output only, as a design file opens normally whatever becomes of its list.
void save_recent_files(const QString& path, const Settings& settings)
{
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        std::string text;
        if (QFileInfo::exists(path))
            text = read_file_bytes(file, max_settings_file_bytes, "settings");
        save_settings_file(file, with_setting_line(text, settings, "RECENT_FILES", version));
    } catch (const std::exception& error) {
        fmessage(QStringLiteral("Recent files not saved: %1").arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace

std::vector<std::string> Application::recent_file_list() const
{
    return recent_files(RECENT_FILES.toStdString());
}

void Application::add_recent_file(const QString& file)
{
    const std::vector<std::string> files = with_recent_file(recent_file_list(), file.toStdString());
    RECENT_FILES = QString::fromStdString(recent_files_setting(files));
    rebuild_recent_menu();
    save_recent_files(settings_path(), current_settings());
}

void Application::open_recent_file(const QString& file)
{
    if (QFileInfo(file).isFile()) {
        Open_Model_File(file);
        return;
    }
    std::vector<std::string> files = recent_file_list();
    std::erase(files, file.toStdString());
    RECENT_FILES = QString::fromStdString(recent_files_setting(files));
    rebuild_recent_menu();
    save_recent_files(settings_path(), current_settings());
    set_status(QStringLiteral("Recent file not found: %1").arg(file), QStringLiteral("red"));
}

void Application::rebuild_recent_menu()
{
    recent_menu->clear();
    const std::vector<std::string> files = recent_file_list();
    if (files.empty()) {
        recent_menu->addAction(QStringLiteral("(none)"))->setEnabled(false);
        return;
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        const QString file = QString::fromStdString(files[k]);
        // The number is the entry's key (1 to 9, then 0); an & of the name is shown as one.
        QString text = file;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry =
            recent_menu->addAction(QStringLiteral("&%1 %2").arg((k + 1) % 10).arg(text));
        entry->setData(file);
        connect(entry, &QAction::triggered, this, [this, file]() { open_recent_file(file); });
    }
}

void Application::take_home_recent_files()
{
    const QString home = settings_path();
    if (!QFileInfo(home).isFile()) return;
    try {
        const SettingsValues values = read_settings_file(QFile::encodeName(home).toStdString());
        if (values.RECENT_FILES) {
            RECENT_FILES = QString::fromStdString(*values.RECENT_FILES);
            rebuild_recent_menu();
        }
    } catch (const std::exception&) {
        // An unreadable home file leaves the list as the file read at start has it.
    }
}

}  // namespace tessik
