#pragma once
// Opening and reading a program file safely. Internal to the G-code library.
//
// The path is opened once. Only a regular file is read: it is opened with O_NONBLOCK so that a
// FIFO without a writer cannot block the open, checked with fstat, and only then switched back to
// blocking reads. Reading stops at a fixed limit, so a file that grows while it is read (or a
// special file) cannot take memory without bound.

#include <cstddef>
#include <string>

#include "base/open_file.h"
#include "gcode/g_code_reader.h"

namespace tessik::program_file {

class ProgramFile {
  public:
    // Opens `path`; on failure error() says why ("Unable to open file: PATH (reason)").
    explicit ProgramFile(const std::string& path);
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    bool is_open() const { return static_cast<bool>(m_fd); }
    const std::string& error() const { return m_error; }
    // The size the file had when it was opened.
    std::size_t size() const { return m_size; }

    // Reads up to `count` bytes into `buffer`; returns how many, 0 at the end of the file.
    // On a read error returns 0 and error() says why.
    std::size_t read(char* buffer, std::size_t count);

    // Reads the whole file into `bytes` (sized once from the file's size). False, with error()
    // set, on a read error or when the file holds more than `limit` bytes.
    bool read_all(std::string& bytes, std::size_t limit);

  private:
    FileDescriptor m_fd;
    std::size_t m_size = 0;
    std::string m_path;
    std::string m_error;
};

// After a complete reading of a file that held not a single byte: says so in the reader's
// messages ("G-code file is empty: it holds no lines").
void say_empty(G_Code_Reader& reader);

// "G-code file too large (over N MiB): PATH".
std::string too_large_message(const std::string& path, std::size_t limit);

}  // namespace tessik::program_file
