#pragma once
// How a reading of a file reports, from the readers (STL, DXF, G-code) through the model up to the
// window and `tessik`: its progress, its message lines, and how it ended.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// Told how far a reading has come: done of total (bytes of a file or of a text, never going
// back). Returning false asks the reading to stop there.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Receives each line a reader reports, without its line end.
using MessageSink = std::function<void(std::string_view line)>;

// How a reading ended.
enum class ReadEnd {
    not_read,       // no reading yet
    complete,       // the whole file was read
    cancelled,      // the progress hook asked to stop, or a drawing without a unit was given
                    // none; not a failure
    unreadable,     // nothing could be read: the file did not open, or its text is not one the
                    // reader reads (a binary DXF drawing)
    failed,         // the reader raised an error; what was read before it stays
    stopped_early,  // the reader stopped part-way on its own; what was read before it stays
};

// How a reading ended, with what the reader said about it: the one form in which the readers'
// imports hand their ending on (failure_text turns it into the text a user sees).
struct ReadOutcome {
    ReadEnd end = ReadEnd::not_read;
    std::optional<std::string> error;  // failed: the error the reader raised
    std::string stop_message;  // unreadable or stopped_early: the reader's reason, if it gave one
};

}  // namespace tessik
