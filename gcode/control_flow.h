#pragma once
// The O-word flow of a program: subroutines (sub, endsub, return, call with #1 to #30 as
// arguments, local to the call), loops (while/endwhile, do/while, repeat/endrepeat, break,
// continue) and conditions (if, elseif, else, endif), with numbered or named labels. Internal to
// the G-code library: a reading (record_output.h) hands it every line in file order, and it hands
// the lines to run, in the order they run, to the modal reader.
//
// Lines are read once, in order, from the program as it arrives. A line that no construct may
// come back to runs at once and is not kept. The lines that may run again or later (everything
// from the first O-word line on while a loop is open, a subroutine's body, or the lines after a
// call or a skipped condition whose other end has not arrived yet) are kept on a tape of their
// own, within kMaxTapeBytes. Each construct is found by its label: the other end of `o101 while`
// is the next `o101 endwhile`.

#include "gcode/modal_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessik::reading {

class ControlFlow {
  public:
    // Most bytes of program lines kept for the flow.
    static constexpr std::size_t kMaxTapeBytes = std::size_t{256} << 20;
    // Most calls open at once.
    static constexpr std::size_t kMaxCallDepth = 100;
    // `max_passes`: most passes of all the program's loops together (a loop that never ends
    // stops the reading).
    ControlFlow(ProgramReader& program, std::size_t max_passes)
        : m_program(program), m_max_passes(max_passes)
    {
    }

    // The next line of the program (without its line end).
    LineOutcome line(std::string_view raw);
    // After the last line: runs what is left. Throws GCodeError for a construct left open.
    LineOutcome finish();

    enum class Kind : std::uint8_t {
        none,  // not an O-word line
        sub,
        endsub,
        return_,
        call,
        while_,
        endwhile,
        do_,
        if_,
        elseif,
        else_,
        endif,
        repeat,
        endrepeat,
        break_,
        continue_,
        program_number,  // an O number alone: a program's name, ignored with a warning
        unsupported,     // an O word the reader does not follow: warned about, skipped
    };

    struct OWord {
        Kind kind = Kind::none;
        std::string label;  // "100" (no leading zeros) or "<name>" (lower case)
        std::string rest;   // what follows the keyword: conditions and arguments in brackets
        std::string text;   // the O word as cleaned, for messages
    };
    // The O word of a line, or kind none for a line that does not begin with one.
    static OWord parse(std::string_view raw);

  private:
    struct TapeLine {
        std::string text;
        long number = 0;
        OWord word;
    };
    // An open loop or condition.
    struct Control {
        Kind kind;  // while_, do_, repeat or if_
        std::string label;
        std::size_t start = 0;   // tape index of its opening line
        double remaining = 0.0;  // repeat: passes still to make after this one
    };
    // An open call.
    struct Frame {
        std::string label;
        std::size_t return_to = 0;                      // tape index after the call
        std::size_t controls = 0;                       // controls open when it was made
        std::vector<std::optional<std::string>> saved;  // #1 to #30 before the call
    };
    enum class Step { next, wait, stop };

    void keep(std::string_view raw, long number, OWord word);
    LineOutcome run(bool last);
    Step act(const TapeLine& line, bool last);
    // The tape index of the first line after `from` with label `label` and one of `kinds`;
    // nullopt when none has arrived yet (with `last`, throws naming `line`).
    std::optional<std::size_t> find(std::size_t from, const std::string& label,
                                    std::initializer_list<Kind> kinds, const TapeLine& line,
                                    bool last, std::string_view wanted) const;
    double condition(const TapeLine& line) const;
    void count_pass(const TapeLine& line);
    void warn(const TapeLine& line, std::string_view what);
    [[noreturn]] void fail(const TapeLine& line, std::string_view what) const;

    ProgramReader& m_program;
    std::size_t m_max_passes;
    long m_number = 0;  // lines arrived
    std::vector<TapeLine> m_tape;
    std::size_t m_tape_bytes = 0;
    std::size_t m_pc = 0;                                 // the next tape line to run
    std::unordered_map<std::string, std::size_t> m_subs;  // label -> tape index of its sub line
    std::vector<Control> m_controls;
    std::vector<Frame> m_frames;
    std::size_t m_passes = 0;
    bool m_waiting = false;  // the last run stopped for a line that has not arrived
};

}  // namespace tessik::reading
