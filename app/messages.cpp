/*
 * Sends text to standard output or to a modal message box. The box functions share one helper,
 * which picks a parent, sets plain text and waits in the box's own event loop, so the caller is
 * held up until the user answers. Debug text takes the same path while the shared flag is set.
 */
#include "app/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace tessik {

bool DEBUG = false;

namespace {

// Boxes stand in front of whichever window of ours is active, else the first top-level one.
QWidget* box_parent()
{
    // A modal widget comes first: it already blocks the other windows, so a new box has to stand
    // in front of it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

int show_box(QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, box_parent());
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

void fmessage(const QString& text, bool newline)
{
    // Written as UTF-8 with an explicit length, so a null character inside the text does not cut
    // it short.
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
        static_cast<std::size_t>(bytes.size())) {
        if (newline) {
            std::fputc('\n', stdout);
        }
    }
    std::fflush(stdout);
}

void message_box(const QString& title, const QString& message)
{
    show_box(QMessageBox::Information, title, message, QMessageBox::Ok);
}

bool message_ask_ok_cancel(const QString& title, const QString& mess)
{
    return show_box(QMessageBox::Question, title, mess, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void debug_message(const QString& message)
{
    if (DEBUG) {
        message_box(QStringLiteral("Debug Message"), message);
    }
}

}  // namespace tessik
