// Group values: the reader table, the value readers and the group code line.

#include <gtest/gtest.h>

#include "dxf/dxf_groups.h"

namespace tessik::dxf {
namespace {

// Tests the path from a group code to a typed value, using tables of inputs with their expected
// results. The table funs gives the ValueKind for a code, convert_group_value turns a code and its
// text into an optional GroupValue, and that value answers as integer, number or text. Lines that
// hold the code itself go through parse_group_code.
TEST(DxfGroups, ReaderTableAtRangeEdges)
{
    struct Row {
        int code;
        ValueKind kind;
    };
    // Rows sit on both sides of a change of kind, so a range shifted by one shows up: 59 is Real,
    // 60 is Integer. Text codes standing alone, such as 102, are checked together with their Null
    // neighbours 101 and 103.
    const Row rows[] = {
        {0, ValueKind::Text},     {9, ValueKind::Text},       {10, ValueKind::Real},
        {59, ValueKind::Real},    {60, ValueKind::Integer},   {79, ValueKind::Integer},
        {80, ValueKind::Null},    {89, ValueKind::Null},      {90, ValueKind::Integer},
        {99, ValueKind::Integer}, {100, ValueKind::Text},     {101, ValueKind::Null},
        {102, ValueKind::Text},   {103, ValueKind::Null},     {105, ValueKind::Text},
        {139, ValueKind::Null},   {140, ValueKind::Real},     {147, ValueKind::Real},
        {148, ValueKind::Null},   {170, ValueKind::Integer},  {175, ValueKind::Integer},
        {176, ValueKind::Null},   {280, ValueKind::Integer},  {289, ValueKind::Integer},
        {290, ValueKind::Null},   {300, ValueKind::Text},     {368, ValueKind::Text},
        {369, ValueKind::Null},   {998, ValueKind::Null},     {999, ValueKind::Text},
        {1000, ValueKind::Text},  {1009, ValueKind::Text},    {1010, ValueKind::Real},
        {1059, ValueKind::Real},  {1060, ValueKind::Integer}, {1071, ValueKind::Integer},
    };
    // Codes serve directly as indexes from 0, so the highest code, 1071, needs 1072 entries.
    EXPECT_EQ(funs.size(), 1072u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(funs[static_cast<std::size_t>(row.code)], row.kind);
    }
}

TEST(DxfGroups, ConvertValues)
{
    struct Row {
        const char* name;
        int code;
        std::string_view text;
        // std::nullopt means the text was refused or the code has no reader. An optional holding
        // GroupValue() is a successful read of a Null code, so the two must not be merged.
        std::optional<GroupValue> expected;
    };
    // Integer codes accept fractions and exponents and cut toward zero: -1.9 gives -1, not -2.
    const Row rows[] = {
        {"int truncates", 70, "1.9", GroupValue(1)},
        {"int negative", 62, "-7", GroupValue(-7)},
        {"int exponent", 90, "1e3", GroupValue(1000)},
        {"int toward zero", 70, "-1.9", GroupValue(-1)},
        {"int tab around", 62, "\t5\t", GroupValue(5)},
        {"int too large", 90, "1e30", std::nullopt},
        {"real plus sign", 10, "+2.5", GroupValue(2.5)},
        {"real leading dot", 10, ".5", GroupValue(0.5)},
        {"real word", 10, "abc", std::nullopt},
        {"real comma", 10, "1,5", std::nullopt},
        {"real inf", 10, "inf", std::nullopt},
        {"real nan", 40, "nan", std::nullopt},
        {"real overflow", 40, "1e999", std::nullopt},
        {"real empty", 40, "", std::nullopt},
        {"real double sign", 40, "+-1", std::nullopt},
        {"text kept", 1, "\tTAB", GroupValue("\tTAB")},
        {"null drops text", 290, "1", GroupValue()},
        {"no reader", 1072, "x", std::nullopt},
        {"negative code", -5, "x", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(convert_group_value(row.code, row.text), row.expected);
    }
}

TEST(DxfGroups, GroupCodeLines)
{
    EXPECT_EQ(parse_group_code("  10 "), 10);
    EXPECT_EQ(parse_group_code("+8"), 8);
    EXPECT_EQ(parse_group_code("-3"), -3);
    EXPECT_EQ(parse_group_code("\t0\r"), 0);
    // Digits too many for an int still count as a code, reported as kGroupCodeCount, while words
    // and broken numbers give no code at all.
    EXPECT_EQ(parse_group_code("99999999999999999999"), kGroupCodeCount);
    EXPECT_EQ(parse_group_code(""), std::nullopt);
    EXPECT_EQ(parse_group_code("1 0"), std::nullopt);
    EXPECT_EQ(parse_group_code("LINE"), std::nullopt);
    EXPECT_EQ(parse_group_code("1.0"), std::nullopt);
}

TEST(DxfGroups, ValuesNeverEqualTextUnlessText)
{
    EXPECT_TRUE(GroupValue("EOF").equals_text("EOF"));
    // A real 0 must not match the text "0", nor a Null value the empty text.
    EXPECT_FALSE(GroupValue(0.0).equals_text("0"));
    EXPECT_FALSE(GroupValue().equals_text(""));
    EXPECT_EQ(GroupValue(2.9).integer(), 2);
    EXPECT_EQ(GroupValue("7").number(), std::nullopt);
}

}  // namespace
}  // namespace tessik::dxf
