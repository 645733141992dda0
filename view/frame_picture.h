#pragma once
// The picture of the view as a PNG: one function shared by the window's "Save Picture..." and
// `tessik render`, so that a saved picture and a rendered one are made the same way.

#include <QByteArray>

namespace tessik {

class EZ_OpenGL_Frame;

// Draws the whole picture of `view` (its still picture: a big scene too, not its stand-in) into
// its off-screen buffer, reads it back and encodes it as PNG,
// opaque (the screen shows opaque pixels whatever alpha the colours have). The view must have a
// drawing surface (it has been shown, on screen or with Qt::WA_DontShowOnScreen). Returns empty
// bytes when no frame could be read or encoded. Drawing the frame consumes the pending rotation,
// pan and zoom as any frame does.
QByteArray frame_png(EZ_OpenGL_Frame& view);

}  // namespace tessik
