/*
 * Writes one line to standard output and flushes it immediately.
 */
#include "base/console_line.h"

#include <cstdio>

namespace tessik {

void console_line(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tessik
