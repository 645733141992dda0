/*
 * Gathers text in memory and passes it to a stdio stream in blocks, remembering a failed write
 * until flush reports it.
 */
#include "cli/output.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "cli/options.h"

namespace tessik::cli {

OutputBuffer::~OutputBuffer()
{
    // Writes the remainder but cannot report a failure; callers that need to know must call flush
    // first.
    if (m_stream != nullptr && !m_failed) drain();
}

void OutputBuffer::number(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, error == std::errc() ? end : buffer);
    if (m_stream != nullptr && m_text.size() >= kBlock) drain();
}

void OutputBuffer::integer(long value)
{
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, error == std::errc() ? end : buffer);
}

void OutputBuffer::drain()
{
    // After a failed write further text is dropped, so nothing follows the gap and memory does not
    // grow.
    if (m_text.empty() || m_failed) {
        m_text.clear();
        return;
    }
    if (std::fwrite(m_text.data(), 1, m_text.size(), m_stream) != m_text.size()) m_failed = true;
    m_text.clear();
}

void OutputBuffer::flush()
{
    if (m_stream == nullptr) return;
    drain();
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream)) m_failed = true;
    if (m_failed) {
        // Saved before the message is built, as that could change errno.
        const int error = errno;
        throw RunError(std::string("cannot write the output: ") + std::strerror(error));
    }
}

}  // namespace tessik::cli
