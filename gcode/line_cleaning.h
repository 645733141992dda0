#pragma once
// Cleaning one program line before its words act: comments out (parentheses first, then ';'),
// upper case and blanks out, '#' variables worked from the right, bracketed expressions. Internal
// to the G-code library; the modal reader (read_g_code.cpp) acts on what is left.
//
// Every step is linear in the length of the line, so a hostile line cannot make the reading hang.
// A line longer than the line budget outside its comments (reading::kMaxLineBytes) is refused.

#include "gcode/g_code_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessik::line_cleaning {

// What became of a line.
enum class Cleaned {
    words,    // the line holds words to act on (possibly none)
    defined,  // a variable definition took the whole line
    stopped,  // a definition failed: the reading ends with `stop_message`
};

class LineCleaner {
  public:
    explicit LineCleaner(const G_Code_Reader& reader) : m_reader(reader) {}

    // Cleans `raw` (without its line end), line number `line_number`, into `line`; the comments
    // of the line, exactly as written, are appended to `comments` in order. Throws GCodeError
    // (naming the line) for an expression or a variable it cannot read past.
    Cleaned clean(std::string_view raw, long line_number, std::string& line,
                  std::vector<std::string>& comments);

    // The parameters, for the O-word flow (calls set and restore #1 to #30): the value text of
    // `name` ("#1", "#<depth>"), or nullptr when it has none.
    const std::string* variable(const std::string& name) const;
    void set_variable(const std::string& name, std::string value);
    void erase_variable(const std::string& name);
    // The number of `text` (one bracketed expression such as "[#1LT3]", upper case and without
    // blanks), its parameters put in as a line's are (an unset numbered one is 0). Throws
    // GCodeError naming line `line_number`.
    double evaluate(std::string_view text, long line_number) const;

    // The message of a failed definition (valid after `stopped`).
    const std::string& stop_message() const { return m_stop_message; }

    // What the last cleaned line may hold, so the reader need not look for what it cannot:
    // a mark is set whenever the line holds its letter (and possibly when it does not).
    static constexpr std::uint8_t kMayHoldO = 1;
    static constexpr std::uint8_t kMayHoldG = 2;
    std::uint8_t marks() const { return m_marks; }

  private:
    // Returns the kinds of characters (kComment and so on, see line_cleaning.cpp) seen in a line
    // without comments, or all kinds for a line with one. Sets m_text_bytes.
    unsigned strip_comments(std::string_view raw, std::string& line,
                            std::vector<std::string>& comments);
    Cleaned substitute_variables(std::string& line);
    void evaluate_expressions(std::string& line) const;
    // " (G-Code Line N)", appended to the evaluator's messages.
    std::string at_line() const;
    std::string unset_variable_message(std::string_view name) const;

    const G_Code_Reader& m_reader;
    long m_line_number = 0;
    std::size_t m_text_bytes = 0;  // of the line being cleaned, outside its comments
    std::unordered_map<std::string, std::string> m_variables;
    std::string m_stop_message;
    std::uint8_t m_marks = 0;
};

}  // namespace tessik::line_cleaning
