#pragma once
// Output files that appear whole or not at all, and never destroy what they replace.
//
// A regular file (or a path that does not exist yet) is first written to a new temporary file in
// the target's own folder (so that the final rename stays on one file system and is atomic),
// flushed to disk, then renamed over the target. Until commit() an existing target is untouched;
// a run that fails part-way, or is ended by a signal that ends a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGXFSZ), leaves no temporary file behind.
// The new file takes the old file's permission bits (and owner and group where the process may
// set them); a new path gets those of a plain newly created file (0666 less the umask).
//
// The temporary file is named ".NAME.tmp-XXXXXX"; for a NAME too long for that to fit in a file
// name (255 bytes), NAME is shortened (at a character's start) in the temporary's name only.
//
// A symbolic link is followed: the file it leads to is replaced and the link stays. An existing
// target that is not a regular file (a character device such as /dev/null, a FIFO, a terminal,
// /dev/stdout on a pipe) is opened and written in place, never renamed over. A folder is refused.
// A path that names an open descriptor ("-" or /dev/stdout for standard output, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N) is written to that descriptor in place, at its current offset,
// whatever it is open on.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessik {

// An output that could not be written; what() names the file and says why.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What becomes of an existing regular file that is write-protected (no write permission for this
// process, or none for anyone, as with mode 0444): replaced, or refused as the copy command
// refuses it.
enum class WriteProtected { replace, refuse };

class AtomicFile {
  public:
    // Prepares the output (creates the temporary file, or opens a special file). Throws
    // FileWriteError when it cannot, when `path` names a folder, or when it names a
    // write-protected file and `write_protected` says to refuse it.
    explicit AtomicFile(std::string path, WriteProtected write_protected = WriteProtected::replace);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. Throws FileWriteError on a write error.
    void write(std::string_view bytes);
    // Flushes and closes the file; throws FileWriteError on failure. Renaming is separate so
    // that several outputs can all be written before any of them replaces its target.
    void finish();
    // Renames the finished temporary file over the target (nothing more for a file written in
    // place). Throws FileWriteError on failure.
    void commit();

    const std::string& path() const { return m_path; }
    // Whether the output is written in place (a special file or an open descriptor): what is
    // written reaches it at once, before commit().
    bool in_place() const { return m_temp.empty(); }

  private:
    friend void commit_together(std::initializer_list<AtomicFile*> files);

    std::string m_path;    // as given
    std::string m_target;  // the file replaced (symbolic links followed)
    std::string m_temp;    // empty when written in place
    int m_fd = -1;
    int m_slot = -1;  // the signal handler's record of m_temp
    bool m_committed = false;
};

// Replaces the targets of all `files` or of none: every file is finished first, and each target
// replaced is kept under a hidden name until the last rename has succeeded, so that a rename that
// fails puts the targets replaced before it back as they were (a target that did not exist is
// removed again). Throws FileWriteError naming the output that could not be replaced.
void commit_together(std::initializer_list<AtomicFile*> files);

// While it lives, an empty folder (a private runtime folder, say) is removed when a signal ends
// the program, as the outputs' temporary files are. Removing it otherwise is the owner's work.
class FolderRemovedOnSignal {
  public:
    explicit FolderRemovedOnSignal(const std::string& folder);
    ~FolderRemovedOnSignal();

    FolderRemovedOnSignal(const FolderRemovedOnSignal&) = delete;
    FolderRemovedOnSignal& operator=(const FolderRemovedOnSignal&) = delete;

  private:
    int m_slot;
};

// Writes `bytes` to `path` atomically. Throws FileWriteError on failure.
void write_file_atomically(const std::string& path, std::string_view bytes,
                           WriteProtected write_protected = WriteProtected::replace);

// The file an output path would replace or create: symbolic links followed (a dangling one to
// the file it names), as an absolute path with its existing folders resolved. Two outputs whose
// destinations are equal would land in one file, whether or not it exists yet.
std::string output_destination(const std::string& path);

// Whether `a` and `b` name the same existing file (device and inode, links followed).
bool same_file(const std::string& a, const std::string& b);

}  // namespace tessik
