/*
 * Opens a program file and reads it in chunks or whole. Failures to open or read are kept as text
 * instead of being thrown, so after a read of 0 bytes the caller has to look at error() to tell
 * the end of the file from a failure. Reading whole builds on the chunk read and adds the size
 * limit.
 */
#include "gcode/program_file.h"

#include "gcode/message_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tessik::program_file {

namespace {

std::string open_failure(const std::string& path, std::string_view reason)
{
    return "Unable to open file: " + printable(path) + " (" + std::string(reason) + ")";
}

}  // namespace

ProgramFile::ProgramFile(const std::string& path) : m_path(path)
{
    OpenedFile opened = open_regular_file(path);
    if (opened.refusal != OpenRefusal::none) {
        m_error = open_failure(path, refusal_reason(opened));
        return;
    }
    // Reached only after a successful open, so is_open() stays false for a refused file.
    m_fd = std::move(opened.file);
    m_size = static_cast<std::size_t>(opened.size);
}

std::size_t ProgramFile::read(char* buffer, std::size_t count)
{
    while (true) {
        const ssize_t got = ::read(m_fd.get(), buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A signal interrupted the call before any byte arrived, so the read is simply repeated.
        if (errno == EINTR) continue;
        m_error = "Unable to read file: " + printable(m_path) + " (" + std::strerror(errno) + ")";
        return 0;
    }
}

bool ProgramFile::read_all(std::string& bytes, std::size_t limit)
{
    if (m_size > limit) {
        m_error = too_large_message(m_path, limit);
        return false;
    }
    // One byte more than the size shows at once whether the file grew since it was opened.
    bytes.resize(m_size + 1);
    std::size_t have = 0;
    while (true) {
        if (have == bytes.size()) {
            if (bytes.size() > limit) {
                m_error = too_large_message(m_path, limit);
                bytes.clear();
                return false;
            }
            // Growth stops at one byte over the limit, enough to prove the file too large. With a
            // size of 100 and a limit of 150 the buffer is 101, then 151 bytes, and filling all
            // 151 is refused.
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        const std::size_t got = read(bytes.data() + have, bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    // The loop also ends on a read error, and only m_error tells that from the end of the file.
    return m_error.empty();
}

void say_empty(G_Code_Reader& reader)
{
    if (reader.read_end == ReadEnd::complete) {
        reader.messages.emplace_back("G-code file is empty: it holds no lines");
    }
}

std::string too_large_message(const std::string& path, std::size_t limit)
{
    return "G-code file too large (over " + std::to_string(limit >> 20) +
           " MiB): " + printable(path);
}

}  // namespace tessik::program_file
