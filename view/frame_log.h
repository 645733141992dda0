#pragma once
// The view's diagnostic lines (a program that cannot be built, a frame that failed, edges left
// out for want of memory): written to standard output, one line each.

namespace tessik {

void console_line(const char* text);

}  // namespace tessik
