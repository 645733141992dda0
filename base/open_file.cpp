/*
 * Opens a file for reading only if it is a regular one, and takes stamps that identify a file's
 * state. open_regular_file opens first and then examines the descriptor, so the answer concerns
 * the very file that was opened, even if the path changes meanwhile. A refusal travels in
 * OpenedFile, and refusal_reason puts it into words.
 */
#include "base/open_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik {

// The descriptor held so far is closed before the other's is taken over; the self-test keeps a
// self-move from closing it.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0) ::close(m_fd);
}

OpenedFile open_regular_file(const std::string& path)
{
    OpenedFile opened;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    opened.file =
        FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.file) {
        // errno is saved at once, before another call can change it.
        opened.error = errno;
        opened.refusal = OpenRefusal::open_failed;
        return opened;
    }
    struct stat info {};
    if (::fstat(opened.file.get(), &info) != 0) {
        opened.error = errno;
        opened.refusal = OpenRefusal::stat_failed;
    } else if (S_ISDIR(info.st_mode)) {
        opened.refusal = OpenRefusal::folder;
    } else if (!S_ISREG(info.st_mode)) {
        opened.refusal = OpenRefusal::not_regular;
    }
    if (opened.refusal != OpenRefusal::none) {
        // Assigning an empty descriptor closes the refused file.
        opened.file = FileDescriptor();
        return opened;
    }
    opened.size = static_cast<std::uint64_t>(info.st_size < 0 ? 0 : info.st_size);
    // Reads of a regular file wait for the disk as usual.
    const int flags = ::fcntl(opened.file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(opened.file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return opened;
}

std::string refusal_reason(const OpenedFile& opened)
{
    switch (opened.refusal) {
        case OpenRefusal::none:
            return {};
        case OpenRefusal::open_failed:
        case OpenRefusal::stat_failed:
            return std::strerror(opened.error);
        case OpenRefusal::folder:
            return std::strerror(EISDIR);
        case OpenRefusal::not_regular:
            break;
    }
    return "not a regular file";
}

namespace {

FileStamp stamp_of(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified_s = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

}  // namespace

std::optional<FileStamp> stamp_of_path(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the target.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return stamp_of(info);
}

std::optional<FileStamp> stamp_of_descriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return stamp_of(info);
}

std::string changed_while_read_message(const std::string& path)
{
    return path + " changed while it was read";
}

}  // namespace tessik
