// The viewer: reads the command line, sets up the OpenGL surface and runs the main window.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "app/messages.h"
#include "view/core/process_memory.h"
#include "view/ez_opengl_frame.h"

namespace {

// The built-in 16 x 16 window icon: a grey pyramid seen from above, from a 128-entry grey palette.
QIcon builtin_icon()
{
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorCount(128);
    for (int i = 0; i < 128; ++i) {
        image.setColor(i, qRgb(i * 2, i * 2, i * 2));
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The index grows with the distance to the nearest border, from 0 to 7, so it runs
            // from 40 to 117 and stays inside the 128 colours. A corner gets 40, which is grey 80;
            // pixel (7, 8) gets 40 + 7 * 11 = 117, grey 234.
            const int edge = std::min(std::min(x, 15 - x), std::min(y, 15 - y));
            image.setPixel(x, y, static_cast<uint>(40 + edge * 11));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

int main(int argc, char* argv[])
{
    tessik::restart_with_huge_page_malloc(argv);
    const tessik::CommandLine command_line = tessik::parse_command_line(argc, argv);
    // The error, help and version branches return before QApplication is constructed, so they
    // write to standard output without needing a display.
    if (command_line.outcome == tessik::CommandLine::Outcome::error) {
        tessik::fmessage(QString::fromLatin1(tessik::command_line_error_text));
        return tessik::exit_usage_error;
    }
    if (command_line.outcome == tessik::CommandLine::Outcome::help) {
        for (const std::string& line : tessik::help_lines(command_line.program)) {
            tessik::fmessage(QString::fromLocal8Bit(line.c_str()));
        }
        return tessik::exit_help;
    }
    if (command_line.outcome == tessik::CommandLine::Outcome::version) {
        tessik::fmessage(QString::fromStdString(tessik::version_line()));
        return tessik::exit_help;
    }

    tessik::set_default_gl_format();
    QApplication app(argc, argv);
    // The icon is built from a QPixmap, which Qt allows only once the application object exists.
    QApplication::setWindowIcon(builtin_icon());

    // Declared after app, so it is destroyed before it: widgets must be gone before QApplication
    // is.
    tessik::Application window(command_line);
    window.show();
    tessik::debug_message(QStringLiteral("Debuging is turned on."));
    return app.exec();
}
