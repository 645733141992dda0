#pragma once
// Diagnostic lines of the program (not the messages of a reading): one line on standard output.

namespace tessik {

// Writes `text` and a line end to standard output and flushes it; a failed write is ignored.
void console_line(const char* text);

}  // namespace tessik
