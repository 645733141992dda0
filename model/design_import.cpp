// The extension dispatch: which reader a design file goes to.

#include "model/design_import.h"

#include <algorithm>

namespace tessik {

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

DesignKind design_kind(std::string_view path)
{
    // The extension is taken from the last path component only.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Points at the start of a name (".stl", "..stl") begin no extension.
    const std::size_t start = name.find_first_not_of('.');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || start == std::string_view::npos || dot < start) {
        return DesignKind::gcode;
    }
    const std::string_view extension = name.substr(dot);
    if (equal_ignoring_case(extension, ".stl")) return DesignKind::stl;
    if (equal_ignoring_case(extension, ".dxf")) return DesignKind::dxf;
    return DesignKind::gcode;
}

}  // namespace tessik
