#pragma once
// The G-code writer, record by record: G_Code_Reader::generategcode writes a whole record list
// with it, and `tessik gcode`, `split` and `probe` write a program while it is read, so that no
// record list is kept.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "gcode/g_code_reader.h"

namespace tessik {

// The options of generategcode, with its defaults.
struct WriterSettings {
    double z_safe = 0.5;
    double plunge_feed = 10.0;
    bool no_variables = false;
    double Rstock = 0.0;
    std::string Wrap = "XYZ";
    std::string preamble;
    std::string postamble;
    bool gen_rapids = false;
    int PLACES_L = 4;
    int PLACES_R = 3;
    int PLACES_F = 1;
    bool WriteAll = false;
    std::string FSCALE = "Scale-Rotary";
    bool Reverse_Rotary = false;
    bool NoComments = false;
};

// The last value text written per letter; a number where the writer stored one instead.
using ModalValues = std::map<char, std::variant<std::string, double>>;

class ProgramWriter {
  public:
    // Each program line (without its line end) goes to `sink` as it is made.
    using LineSink = std::function<void(std::string&& line)>;

    // Checks the settings and writes the set-up block; throws GCodeError as generategcode does.
    // `reader` gives the units and tolerances and must outlive the writer.
    ProgramWriter(const G_Code_Reader& reader, const WriterSettings& settings, LineSink sink);
    ProgramWriter(const ProgramWriter&) = delete;
    ProgramWriter& operator=(const ProgramWriter&) = delete;
    ~ProgramWriter();

    // Writes the lines of one record; throws GCodeError as generategcode does.
    void write(const GCodeRecord& record);

    const ModalValues& modal_values() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The writer's word rule (G_Code_Reader::app_gcode_line) on the modal texts `modal`.
std::string append_word(ModalValues& modal, const std::string& LINE, char CODE, GCoord VALUE,
                        int PLACES, bool WriteAll);

}  // namespace tessik
