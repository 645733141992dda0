#pragma once
// Reading a whole input file into memory, safely: the path is opened once (no second open that
// could meet another file or block on a FIFO), only a regular file is read, and at most a given
// number of bytes.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/reading.h"

namespace tessik {

// A file that could not be read; what() names the file and says why.
class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the regular file `path`, at most `limit` of them. `kind` names the file in the
// messages ("DXF", "settings"):
//   "Unable to open <kind> file: <path>: <system's reason>"
//   "Unable to open <kind> file: <path>: not a regular file"
//   "<kind> file too large (over <limit in MiB or GiB>): <path>"
//   "Unable to read <kind> file: <path>: <system's reason>"
// A FIFO is refused without waiting for a writer. Throws FileReadError.
// With `progress`, the file is read in pieces of a few MiB and progress(bytes read, file size) is
// told after each; when it returns false the read ends there and the bytes read so far come back.
std::string read_file_bytes(const std::string& path, std::size_t limit, std::string_view kind,
                            const ReadProgress& progress = {});

// `limit` bytes as people say it: "1 GiB", "64 MiB", "512 KiB", "100 bytes".
std::string byte_size_text(std::size_t limit);

}  // namespace tessik
