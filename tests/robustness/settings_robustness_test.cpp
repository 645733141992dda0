// The settings-file reader without the window: lines at and over the length limit, line ends
// and pieces that cut lines anywhere, and the odd forms the fuzz target drives it through.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/settings_file.h"

using tessik::max_settings_line;
using tessik::parse_settings_text;
using tessik::SettingsReader;
using tessik::SettingsValues;

namespace {

// A show_box line padded with blanks to exactly `length` bytes before its line end.
std::string show_box_line(std::size_t length)
{
    // The fixed part is 28 bytes long. The resize pads it to one byte less than asked, and the
    // closing parenthesis makes up the last one. `length` must be at least 29, or the resize would
    // cut into the setting itself.
    std::string line = "(TessikView_set show_box  0 ";
    line.resize(length - 1, ' ');
    return line + ")";
}

// Feeds `text` in slices of `piece` bytes; substr shortens the last slice to what is left. `piece`
// must not be 0, since the loop would then stay at the same offset for good. The result comes from
// finish(), which also has to take in a last line that has no line end.
SettingsValues fed_in_pieces(std::string_view text, std::size_t piece)
{
    SettingsReader reader;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        reader.feed(text.substr(at, piece));
    }
    return reader.finish();
}

}  // namespace

TEST(SettingsReader, LineAtTheLimitReadsOneOverIsSkipped)
{
    // The field is an optional bool, so two outcomes must be told apart. Comparing with false
    // holds when the line was read and its 0 stored, while EXPECT_FALSE on the optional itself
    // holds when nothing was stored.
    EXPECT_EQ(parse_settings_text(show_box_line(max_settings_line) + "\n").show_box, false);
    EXPECT_FALSE(parse_settings_text(show_box_line(max_settings_line + 1) + "\n").show_box);
    // The line after an overlong one is read again, and so is an unended last line.
    const SettingsValues after = parse_settings_text(show_box_line(max_settings_line + 1) +
                                                     "\n(TessikView_set show_axes  0 )");
    EXPECT_FALSE(after.show_box);
    EXPECT_EQ(after.show_axes, false);
    // Carriage returns count towards the length; they are dropped only at the line's end.
    EXPECT_FALSE(
        parse_settings_text(show_box_line(max_settings_line) + "\r\n").show_box.has_value());
}

TEST(SettingsReader, PiecesOfAnySizeReadAsTheWhole)
{
    const std::string text =
        "( TessikView Settings: 0.02 )\r\n"
        "(TessikView_set MODEL_COLOR  1 2 3 4 5 )\r\n"
        "(TessikView_set show_box  0 )\r\r\n"
        "(TessikView_set MODEL_FILE  \"/tmp/\xc3\xbc \"q\".stl\" )\n" +
        show_box_line(max_settings_line + 3) + "\n" + show_box_line(max_settings_line - 3) +
        "\n"
        "(TessikView_set show_col  -7 )";
    // The whole text is checked against literal values first. Otherwise the comparison below would
    // also pass if both ways of reading were wrong in the same manner.
    const SettingsValues whole = parse_settings_text(text);
    ASSERT_EQ(whole.MODEL_COLOR, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(whole.show_box, false);
    ASSERT_EQ(whole.MODEL_FILE, std::string("/tmp/\xc3\xbc \"q\".stl"));
    ASSERT_EQ(whole.show_col, true);
    // Size 1 cuts between all neighbouring bytes, so also between CR and LF and inside the
    // two-byte character.
    for (std::size_t piece : {1, 2, 3, 7, 64, 4096, 65533, 65534, 65535, 65536, 70000}) {
        EXPECT_EQ(fed_in_pieces(text, piece), whole) << "pieces of " << piece;
    }
}

TEST(SettingsReader, OddLines)
{
    struct Case {
        const char* what;
        std::string text;
        SettingsValues expected;
    };
    // Builds default settings with one field set through a member pointer. Since whole
    // SettingsValues are compared, a case also fails when the line sets a field it should have
    // left alone.
    const auto with = [](auto field, auto value) {
        SettingsValues values;
        values.*field = value;
        return values;
    };
    // The NUL case passes its length of 36 because a plain literal would end at the NUL.
    // 2147483648 is one more than an int holds, and the three good numbers before it are dropped
    // along with it.
    const std::vector<Case> cases = {
        {"colour words parted by any ASCII blank", "(TessikView_set EDGE_COLOR\t1\v2\f3 4\r)\n",
         with(&SettingsValues::EDGE_COLOR, std::vector<int>{1, 2, 3, 4})},
        {"value read from where the name first appears",
         "BACK_COLOR 9 9 9 9 9 (TessikView_set BACK_COLOR  1 2 3 4 )\n", SettingsValues{}},
        {"name before the tag with a readable tail",
         "show_faces 0 x (TessikView_set show_faces  1 )\n",
         with(&SettingsValues::show_faces, false)},
        {"integer out of range", "(TessikView_set MODEL_COLOR  1 2 3 2147483648 )\n",
         SettingsValues{}},
        {"int range ends", "(TessikView_set MODEL_COLOR  -2147483648 2147483647 +0 -0 )\n",
         with(&SettingsValues::MODEL_COLOR, std::vector<int>{-2147483648, 2147483647, 0, 0})},
        {"sign then sign", "(TessikView_set show_box  +-1 )\n", SettingsValues{}},
        {"lone sign", "(TessikView_set show_box  + )\n", SettingsValues{}},
        {"one quote", "(TessikView_set MODEL_FILE  \"abc )\n", SettingsValues{}},
        {"empty text", "(TessikView_set current_input_file  \"\" )\n",
         with(&SettingsValues::current_input_file, std::string())},
        {"NUL bytes kept in a text", std::string("(TessikView_set MODEL_FILE  \"a\0b\" )\n", 36),
         with(&SettingsValues::MODEL_FILE, std::string("a\0b", 3))},
        {"tag without a name at the end", "x\n(TessikView_set", SettingsValues{}},
        {"line feed only", "\n\n\n", SettingsValues{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_settings_text(c.text), c.expected) << c.what;
    }
}
