#pragma once
// File names as the system gives them (bytes) and as the window holds them (QString).
//
// A name is UTF-8 text where it is valid UTF-8. A byte that is not part of a valid UTF-8
// character (a name written in another encoding, say) becomes a code unit of its own, U+DC80 to
// U+DCFF, which no decoded text holds, so that the name comes back to the same bytes and the
// file it names is opened; Qt's own conversions would put U+FFFD there and lose the byte.

#include <QString>

#include <string>
#include <string_view>

namespace tessik {

QString file_name_text(std::string_view bytes);
std::string file_name_bytes(const QString& name);

}  // namespace tessik
