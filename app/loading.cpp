// Loading design files into the view: the file-open dialog, the dispatch on the extension, the
// STL loader, reload, clear and dropped files. The DXF and G-code imports live here too.

#include "app/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <exception>

#include "app/messages.h"
#include "stl/stl_reader.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

const QString design_file_filters = QStringLiteral(
    "Design Files (*.stl *.dxf *.ngc *.tap);;"
    "STL Files (*.stl);;"
    "DXF Files (*.dxf);;"
    "G-Code Files (*.ngc *.tap);;"
    "All Files (*)");

}  // namespace

QString design_file_extension(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Points at the start of a name (".stl", "..x") begin no extension.
    qsizetype start = 0;
    while (start < name.size() && name[start] == QLatin1Char('.')) {
        ++start;
    }
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    if (point < start) {
        return {};
    }
    return name.mid(point).toUpper();
}

DesignFileKind design_file_kind(const QString& path)
{
    const QString extension = design_file_extension(path);
    if (extension == QLatin1String(".STL")) {
        return DesignFileKind::stl;
    }
    if (extension == QLatin1String(".DXF")) {
        return DesignFileKind::dxf;
    }
    return DesignFileKind::gcode;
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

void Application::load_STL(const QString& input_file)
{
    if (m_loading) {
        m_pending_file = input_file;
        m_has_pending_file = true;
        return;
    }
    m_loading = true;
    set_status(QStringLiteral("Loading File: %1").arg(input_file), QStringLiteral("yellow"));
    // One pass over what is pending, so the yellow status shows before the read blocks the
    // window. User input waits: a second load cannot start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        TriangleMesh mesh = read_stl(QFile::encodeName(input_file).toStdString());
        OpenGL_frame->ecoords.clear();
        OpenGL_frame->STLmesh = std::move(mesh);
        OpenGL_frame->update_VBO();
        set_status(QStringLiteral("STL Load Complete"), QStringLiteral("white"));
    } catch (const std::exception& error) {
        fmessage(QString::fromUtf8(error.what()));
        try {
            OpenGL_frame->init_VBO();
        } catch (const std::exception&) {
            // The view keeps whatever it could build; the status below says the load failed.
        }
        set_status(QStringLiteral("STL Load Failed: %1").arg(input_file), QStringLiteral("red"));
    }
    m_loading = false;
    View_Refresh();
    if (m_has_pending_file) {
        m_has_pending_file = false;
        const QString next = m_pending_file;
        QMetaObject::invokeMethod(this, [this, next]() { Open_Model_File(next); },
                                  Qt::QueuedConnection);
    }
}

// The DXF import is not built into the window yet: say so instead of showing nothing silently.
void Application::Open_DXF(const QString& filemname)
{
    set_status(QStringLiteral("DXF drawings cannot be shown yet: %1").arg(filemname),
               QStringLiteral("red"));
    View_Refresh();
}

// The G-code import is not built into the window yet: say so instead of showing nothing.
void Application::Open_G_Code(const QString& filename)
{
    set_status(QStringLiteral("G-Code programs cannot be shown yet: %1").arg(filename),
               QStringLiteral("red"));
    View_Refresh();
}

void Application::reload_design_file()
{
    if (MODEL_FILE.isEmpty()) {
        return;
    }
    Open_Model_File(MODEL_FILE);
}

void Application::Clear_Model_memory()
{
    try {
        OpenGL_frame->init_VBO();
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
            QMetaObject::invokeMethod(this, [this, path]() { Open_Model_File(path); },
                                      Qt::QueuedConnection);
            break;
        }
    }
    return event->proposedAction();
}

}  // namespace tessik
