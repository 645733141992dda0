/*
 * Converts file names between the system's bytes and QString so that the bytes survive the round
 * trip. Decoding walks the bytes, turning each character that passes the UTF-8 check into text and
 * each remaining byte into one escape unit. Encoding sends runs of ordinary text through Qt's
 * UTF-8 conversion and writes each escape back as its single byte. Both directions share one
 * escape base, and the check has to refuse surrogates, or decoded text could be mistaken for
 * escapes.
 */
#include "app/file_names.h"

namespace tessik {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 character at `at` (with its code point), or 0.
std::size_t utf8_character(std::string_view bytes, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    // The smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past Unicode are not valid UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

QString file_name_text(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t code = 0;
        const std::size_t length = utf8_character(bytes, at, code);
        if (length == 0) {
            text.append(
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at]))));
            // Step over one byte only, so that a cut-off E2 82 at the end becomes U+DCE2 and
            // U+DC82.
            ++at;
            continue;
        }
        text.append(QString::fromUcs4(&code, 1));
        at += length;
    }
    return text;
}

std::string file_name_bytes(const QString& name)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(name.size()));
    qsizetype run_start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run_start) bytes += name.mid(run_start, end - run_start).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // After a high surrogate the unit is half of a real character: U+10080 is D800 DC80, and
        // that DC80 must not turn into byte 80.
        const bool after_high = i > 0 && name.at(i - 1).isHighSurrogate();
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !after_high) {
            flush(i);
            bytes += static_cast<char>(unit - kEscapeBase);
            run_start = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

}  // namespace tessik
