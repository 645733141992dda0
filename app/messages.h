#pragma once
// The message functions every part of the window uses: standard output, information boxes and
// OK/Cancel questions. Boxes show their text as plain text: file names and reader messages are
// never taken for markup.

#include <QString>

class QWidget;

namespace tessik {

// Set by the option -d; enables the debug_message boxes.
extern bool DEBUG;

// Writes text to standard output, with a line feed when newline is true. A failing write (no
// console) is ignored.
void fmessage(const QString& text, bool newline = true);

// Modal information box with an OK button.
void message_box(const QString& title, const QString& message);

// Modal question with OK and Cancel; true for OK, false for anything else.
bool message_ask_ok_cancel(const QString& title, const QString& mess);

// An information box titled "Debug Message" when DEBUG is set; nothing otherwise.
void debug_message(const QString& message);

}  // namespace tessik
