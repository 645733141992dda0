#pragma once
// Small builders for DXF texts in tests.

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "dxf/dxf_class.h"

namespace tessik::dxf_test {

// Group pairs as text: {code, value} lines joined with "\n".
inline std::string pairs(std::initializer_list<std::pair<int, std::string_view>> list)
{
    std::string out;
    for (const auto& [code, value] : list) {
        out += std::to_string(code);
        out += '\n';
        out += value;
        out += '\n';
    }
    return out;
}

// A drawing with only an ENTITIES section holding `body`.
inline std::string entities_doc(const std::string& body)
{
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

// Reads `text` with a geometry pass at `tol` into `r`.
inline void load(DXF_CLASS& r, const std::string& text, double tol = 0.0005)
{
    r.GET_DXF_DATA(DxfBytes{text}, tol, false);
}

inline double dist(double x0, double y0, double x1, double y1)
{
    return std::hypot(x1 - x0, y1 - y0);
}

}  // namespace tessik::dxf_test
