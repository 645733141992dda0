#pragma once
// Output files that appear whole or not at all.
//
// Each output is first written to a new temporary file in the target's own folder (so that the
// final rename stays on one file system and is atomic), flushed to disk, then renamed over the
// target. Until commit() an existing target is untouched; a run that fails part-way leaves no
// temporary file behind (the destructor removes it). The new file gets the permissions a plain
// newly created file would get (0666 less the umask).

#include <string>
#include <string_view>

namespace tessik::cli {

class AtomicFile {
  public:
    // Creates the temporary file beside `path`. Throws RunError when it cannot, or when `path`
    // names a folder.
    explicit AtomicFile(std::string path);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes to the temporary file. Throws RunError on a write error.
    void write(std::string_view bytes);
    // Flushes and closes the temporary file; throws RunError on failure. Renaming is separate
    // so that several outputs can all be written before any of them replaces its target.
    void finish();
    // Renames the finished temporary file over the target. Throws RunError on failure.
    void commit();

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes `bytes` to `path` atomically. Throws RunError on failure.
void write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace tessik::cli
