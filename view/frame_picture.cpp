/*
 * Takes the view's still picture as an image, drops its alpha by converting to 24-bit RGB, and
 * encodes it into an in-memory PNG.
 */
#include "view/frame_picture.h"

#include <QBuffer>
#include <QImage>

#include "view/ez_opengl_frame.h"

namespace tessik {

QByteArray frame_png(EZ_OpenGL_Frame& view)
{
    const QImage frame = view.still_picture();
    if (frame.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!frame.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) return {};
    return png;
}

}  // namespace tessik
