/*
 * Gathers an output under a temporary name and moves it onto the target in one step. Control runs
 * from the constructor through any number of writes to commit, which calls finish itself before
 * renaming. The descriptor and the committed flag carry the state: a descriptor of -1 means
 * closed, and an unset flag makes the destructor delete the temporary file.
 */
#include "cli/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/options.h"

namespace tessik::cli {

namespace {

std::string system_error_text(int error)
{
    return std::strerror(error);
}

mode_t new_file_mode()
{
    // The umask can only be read by setting it; the program has one thread at this point.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp creates files as 0600, so the constructor widens the mode to this value. With a
    // umask of 022 it is 0666 & ~022 = 0644.
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path))
{
    if (m_path.empty()) throw RunError("empty output file name");
    struct stat info {};
    if (::stat(m_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw RunError(m_path + ": is a folder");
    }
    const std::size_t slash = m_path.find_last_of('/');
    // "out/a.nc" splits into "out/" and "a.nc"; a bare "a.nc" gives an empty folder, so the
    // temporary file lands in the current directory.
    const std::string folder =
        slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // A hidden name, so that a file manager watching the folder does not offer a half-written
    // file; the same folder, so that rename() is atomic.
    std::string pattern = folder + "." + name + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkostemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    buffer.push_back('\0');
    m_fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw RunError(m_path + ": cannot create the output file: " + system_error_text(error));
    }
    m_temp.assign(buffer.data());
    ::fchmod(m_fd, new_file_mode());
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
}

void AtomicFile::write(std::string_view bytes)
{
    if (m_fd < 0) throw RunError(m_path + ": output already closed");
    // write() may accept fewer bytes than asked, so the loop drops what was taken and continues;
    // an interrupted call is retried.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw RunError(m_path + ": write failed: " + system_error_text(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AtomicFile::finish()
{
    if (m_fd < 0) return;
    const int fd = m_fd;
    // Given up before fsync and close, so that neither a second finish nor the destructor closes a
    // number that may by then belong to another file.
    m_fd = -1;
    // A full disk may only show at fsync or close.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        throw RunError(m_path + ": write failed: " + system_error_text(error));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        throw RunError(m_path + ": write failed: " + system_error_text(error));
    }
}

void AtomicFile::commit()
{
    finish();
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        throw RunError(m_path + ": cannot replace the output file: " + system_error_text(error));
    }
    // The temporary name is gone after the rename; the flag keeps the destructor from unlinking
    // it.
    m_committed = true;
}

void write_file_atomically(const std::string& path, std::string_view bytes)
{
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace tessik::cli
