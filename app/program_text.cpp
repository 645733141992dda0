#include "app/program_text.h"

#include "base/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tessik {

namespace {

std::string open_failure(const std::string& path, const std::string& reason)
{
    return "Unable to open file: " + path + " (" + reason + ")";
}

}  // namespace

ProgramText::ProgramText(const std::string& path, const std::atomic<bool>* cancel,
                         std::size_t line_limit)
    : m_path(path)
{
    OpenedFile opened = open_regular_file(path);
    if (opened.refusal == OpenRefusal::open_failed) {
        throw ProgramTextError(open_failure(path, std::strerror(opened.error)));
    }
    if (opened.refusal != OpenRefusal::none) {
        throw ProgramTextError(open_failure(path, "not a regular file"));
    }
    if (opened.size > max_bytes) {
        throw ProgramTextError("Program too large to list (over 512 MiB): " + path);
    }
    m_fd = std::move(opened.file);
    m_size = static_cast<std::size_t>(opened.size);
    m_stamp = stamp_of_descriptor(m_fd.get());

    // One pass in large pieces through a reused buffer; a start is recorded after each line end,
    // a CR LF pair counting as one.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buffer(kChunk);
    // Lines of programs run 10 to 40 bytes: one reserve for most, a doubling or two for the rest.
    m_starts.reserve(m_size / 32 + 2);
    m_starts.push_back(0);
    std::size_t offset = 0;
    bool after_cr = false;
    while (offset < m_size) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
        const ssize_t got =
            ::pread(m_fd.get(), buffer.data(), std::min(kChunk, m_size - offset), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            throw ProgramTextError("Unable to read file: " + path + " (" + reason + ")");
        }
        if (got == 0) break;  // shorter than it was: index what there is
        const char* bytes = buffer.data();
        for (std::size_t i = 0; i < std::size_t(got); ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                if (after_cr) {
                    // The LF of a CR LF: the line began after the CR; move its start past the LF.
                    m_starts.back() = std::uint32_t(offset + i + 1);
                } else {
                    m_starts.push_back(std::uint32_t(offset + i + 1));
                }
                after_cr = false;
            } else if (c == '\r') {
                m_starts.push_back(std::uint32_t(offset + i + 1));
                after_cr = true;
            } else {
                after_cr = false;
            }
        }
        offset += std::size_t(got);
        // Line limit + 1 has ended: more lines than are listed, and nothing later is read.
        if (m_starts.size() > line_limit + 1) break;
    }
    m_size = offset;
    // A last line without its end is a line; a start at the very end is not.
    if (m_starts.back() == m_size) {
        m_line_count = m_starts.size() - 1;
    } else {
        m_line_count = m_starts.size();
        m_starts.push_back(std::uint32_t(m_size));
    }
    if (m_line_count > line_limit) {
        // The start after the last listed line ends it.
        m_starts.resize(line_limit + 1);
        m_line_count = line_limit;
        m_cut_short = true;
    }
}

std::string ProgramText::line(std::size_t number) const
{
    if (number == 0 || number > m_line_count || !m_fd) return {};
    const std::size_t begin = m_starts[number - 1];
    const std::size_t end = m_starts[number];
    std::string text(std::min(end - begin, max_line_bytes), '\0');
    ssize_t got = -1;
    do {
        got = ::pread(m_fd.get(), text.data(), text.size(), off_t(begin));
    } while (got < 0 && errno == EINTR);
    text.resize(got > 0 ? std::size_t(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool ProgramText::changed_on_disk() const
{
    if (!m_stamp || stamp_of_descriptor(m_fd.get()) != m_stamp) return true;
    const std::optional<FileStamp> named = stamp_of_path(m_path);
    return !named || named->device != m_stamp->device || named->inode != m_stamp->inode;
}

}  // namespace tessik
