#include "gcode/g_code_reader.h"

#include <cstdio>

namespace tessik {

int move_kind(const GCodeRecord& record)
{
    switch (record.index()) {
    case 3: return 0;
    case 4: return 1;
    case 5: return std::get<ArcMove>(record).kind;
    default: return -1;
    }
}

G_Code_Reader::G_Code_Reader() = default;

void G_Code_Reader::fmessage(std::string_view text, bool newline)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (newline) std::fputc('\n', stdout);
}

std::vector<std::string> G_Code_Reader::Read_G_Code(const std::string&, bool, double,
                                                    const std::string&, const std::string&)
{
    throw GCodeError("not yet");
}

}  // namespace tessik
