#pragma once
// Opening a design, settings or program file to read, the one way every reader does it: the open
// does not wait (without O_NONBLOCK a FIFO with no writer would hold it forever), and only a
// regular file is taken: a folder, a device such as /dev/zero that never ends, a pipe or a socket
// has no size to check a limit against.

#include <cstdint>
#include <optional>
#include <string>

namespace tessik {

// An open file descriptor, closed when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd = -1;
};

// Why open_regular_file refused a file.
enum class OpenRefusal {
    none,         // opened: a regular file
    open_failed,  // the system could not open it: see OpenedFile::error
    stat_failed,  // the system could not say what it is: see OpenedFile::error
    folder,       // a folder
    not_regular,  // a device, a pipe or a socket
};

struct OpenedFile {
    FileDescriptor file;  // open, with reads that wait as usual, when refusal is none
    std::uint64_t size = 0;
    OpenRefusal refusal = OpenRefusal::none;
    int error = 0;  // the errno of a failed open or fstat
};

// Opens `path` for reading (close-on-exec, never as a controlling terminal) without waiting, and
// keeps it only when it is a regular file. Each caller words the refusal its own way.
OpenedFile open_regular_file(const std::string& path);

// The reason for a refusal as most messages give it: the system's text of the error for a failed
// open or fstat, that of EISDIR for a folder, "not a regular file" otherwise. Empty when opened.
std::string refusal_reason(const OpenedFile& opened);

// Which file a name stands for and what it holds, as far as the system tells without reading it:
// device, inode, size and modification time. Two stamps of one file differ once it has been
// written to, truncated, or replaced by another file of that name (delete and create, rename).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (links followed); none when it cannot be had (no such file).
std::optional<FileStamp> stamp_of_path(const std::string& path);
// The stamp of the file open on `fd`; none when it cannot be had.
std::optional<FileStamp> stamp_of_descriptor(int fd);

// The message for a file that changed while it was read: "PATH changed while it was read".
std::string changed_while_read_message(const std::string& path);

}  // namespace tessik
