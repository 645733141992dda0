// Reading an entity's group values: required and optional numbers, and vertex lists.

#include "dxf/flatten_parts.h"

#include <algorithm>
#include <string>

namespace tessik::dxf {

// need and need_int come here both for a code the entity lacks and for one whose value does not
// convert.
void missing_code(const Entity& e, int code)
{
    const std::string type = printable(e.type, 100);
    // A refused value is quoted in the message; only when first_refused finds none does the error
    // below call the code missing.
    if (const auto* bad = e.data.first_refused(code)) {
        const char* why =
            bad->fault() == NumberFault::OutOfRange ? "is out of range" : "is not a number";
        throw DxfError("DXF Import: " + type + " entity: the value \"" +
                       printable(bad->refused_text()) + "\" of group code " + std::to_string(code) +
                       " " + why);
    }
    throw DxfError("DXF Import: " + type + " entity without required group code " +
                   std::to_string(code));
}

std::vector<std::array<double, 2>> vertices(const Entity& e)
{
    const auto xs = e.data.numbers(10);
    const auto ys = e.data.numbers(20);
    // Sizing by the shorter list keeps both reads in bounds: three 10s and two 20s give two
    // vertices.
    std::vector<std::array<double, 2>> out(std::min(xs.size(), ys.size()));
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {xs[k], ys[k]};
    return out;
}

}  // namespace tessik::dxf
