// Files dropped on the view: the first local one opens, once the drop has returned.

#include "app/application.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tessik {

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
