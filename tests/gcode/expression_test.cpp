/*
 * Checks EXPRESSION_EVAL, which takes a bracketed G-code expression and returns its value as text
 * with four decimals, or throws GCodeError. One table pairs inputs with the text they must give,
 * and a second lists inputs that must be refused. Several results depart from everyday arithmetic
 * because the interpreter has its own precedence, so don't correct them from school rules. One
 * reader serves a whole table, which means that no evaluation, even a failed one, may affect the
 * next.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace tessik {
namespace {

struct ExprCase {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(ExpressionEval, ValuesByTheInterpretersOwnPrecedence)
{
    // Some rows worked through: [2^3^2] is (2^3)^2 = 64, not 2^9. [2*3%2] takes 3%2 = 1 first,
    // then 2*1 = 2. [10%7%4] takes 7%4 = 3 first, then 10%3 = 1. [1LT2EQ1] takes 2EQ1 = 0 first,
    // then 1LT0 = 0. In [-2^2] the minus belongs to the number, so (-2)^2 = 4. A remainder takes
    // the sign of its divisor: -7%3 is 2 and 7%-3 is -2.
    const ExprCase cases[] = {
        {"sum", "[1+2]", "3.0000"},
        {"difference left to right", "[2-3-4]", "-5.0000"},
        {"power left to right", "[2^3^2]", "64.0000"},
        {"remainder binds tighter than product", "[2*3%2]", "2.0000"},
        {"remainders from the right", "[10%7%4]", "1.0000"},
        {"EQ looser than plus", "[1+2EQ3]", "1.0000"},
        {"EQ tighter than LT", "[1LT2EQ1]", "0.0000"},
        {"double minus", "[--5]", "5.0000"},
        {"sign after product", "[2*-3]", "-6.0000"},
        {"sign after power", "[2^-1]", "0.5000"},
        {"leading minus before power", "[-2^2]", "4.0000"},
        {"leading minus before remainder", "[-7%3]", "2.0000"},
        {"floored remainder", "[7%-3]", "-2.0000"},
        {"leading plus", "[+4]", "4.0000"},
        {"plus from the right", "[2-3+4]", "3.0000"},
        {"zero minus function", "[0-SIN[30]]", "-0.5000"},
        {"sine", "[SIN[30]]", "0.5000"},
        {"function in power", "[2^SIN[30]]", "1.4142"},
        {"function squared", "[SIN[30]^2]", "0.2500"},
        {"arc cosine in degrees", "[ACOS[0]]", "90.0000"},
        {"arc sine in degrees", "[ASIN[1]]", "90.0000"},
        {"cosine", "[COS[60]]", "0.5000"},
        {"tangent", "[TAN[45]]", "1.0000"},
        {"round half to even down", "[ROUND[2.5]]", "2.0000"},
        {"round half to even up", "[ROUND[3.5]]", "4.0000"},
        {"round negative half", "[ROUND[-2.5]]", "-2.0000"},
        {"fix", "[FIX[-1.5]]", "-2.0000"},
        {"fup", "[FUP[-1.5]]", "-1.0000"},
        {"abs", "[ABS[-3]]", "3.0000"},
        {"exp and ln", "[LN[EXP[2]]]", "2.0000"},
        {"sqrt", "[SQRT[16]]", "4.0000"},
        {"two-argument arc tangent", "[ATAN[1][-1]]", "135.0000"},
        {"plain number", "[5]", "5.0000"},
        {"nested groups", "[[1+2]*[3+4]]", "21.0000"},
        {"symbol less than", "[1<2]", "1.0000"},
        {"word less than", "[1LT2]", "1.0000"},
        {"less or equal", "[2LE2]", "1.0000"},
        {"greater or equal", "[1GE2]", "0.0000"},
        {"greater than", "[3GT2]", "1.0000"},
        {"not equal", "[3NE2]", "1.0000"},
        {"and", "[1AND0]", "0.0000"},
        {"xor", "[1XOR0]", "1.0000"},
        {"double star power", "[2**3]", "8.0000"},
        {"blanks ignored", "[ 1 + 2 ]", "3.0000"},
        {"tiny negative", "[0-0.00001]", "-0.0000"},
        {"quotient", "[1/4]", "0.2500"},
    };
    G_Code_Reader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is on text, so "-0.0000" and "0.0000" count as different results, though
        // as numbers they would be equal.
        EXPECT_EQ(reader.EXPRESSION_EVAL(c.input), c.expected);
    }
}

struct ErrorCase {
    const char* name;
    const char* input;
    // When given, this must equal the whole message, not only its beginning.
    const char* message_start;  // empty: any error
};

TEST(ExpressionEval, FailuresRaiseErrors)
{
    // Some refused inputs sit close to accepted ones: [2/-3] fails while [2*-3] works, [-SIN[30]]
    // fails while [0-SIN[30]] works, and the words OR and MOD fail while AND and XOR work. 10^400
    // and EXP[1000] exceed the largest double, about 1.8e308.
    const ErrorCase cases[] = {
        {"one character", "[", "ERROR EXP-1: Unable to evaluate expression: [\n"},
        {"no bracket", "12", "ERROR EXP-2: Unable to evaluate expression: 12"},
        {"empty group", "[]", "ERROR EXP-3: Unable to evaluate expression: []"},
        {"sign after quotient", "[2/-3]", "ERROR EXP-3: Unable to evaluate expression: [2/-3]"},
        {"two groups", "[1][2]", "ERROR EXP-5: Unable to evaluate expression: [1][2]"},
        {"minus before function", "[-SIN[30]]", ""},
        {"operator at the end", "[2*]", ""},
        {"division by zero", "[1/0]", ""},
        {"remainder by zero", "[1%0]", ""},
        {"acos domain", "[ACOS[2]]", ""},
        {"asin domain", "[ASIN[-2]]", ""},
        {"sqrt of negative", "[SQRT[-1]]", ""},
        {"ln of zero", "[LN[0]]", ""},
        {"negative to fractional power", "[[0-8]^0.5]", ""},
        {"overflowing power", "[10^400]", ""},
        {"overflowing exp", "[EXP[1000]]", ""},
        {"unknown function", "[FOO[1]]", ""},
        {"exists", "[EXISTS[1]]", ""},
        {"or word", "[1OR2]", ""},
        {"mod word", "[1MOD2]", ""},
        {"comma", "[1,2]", ""},
        {"missing close", "[1+[2]", ""},
        {"letter operand", "[X]", ""},
    };
    G_Code_Reader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const std::string value = reader.EXPRESSION_EVAL(c.input);
            ADD_FAILURE() << "expected an error, got " << value;
        } catch (const GCodeError& e) {
            const std::string what = e.what();
            if (*c.message_start != '\0') {
                EXPECT_EQ(what, c.message_start);
            }
            // An overflow has to be refused where it happens, not carried on as "inf" into a later
            // message. This is a plain text search, so a message with a word such as "info" would
            // fail it too.
            EXPECT_EQ(what.find("inf"), std::string::npos) << what;
        }
    }
}

// With 200000 nested brackets, a call per level could exhaust the stack, and rescanning the rest
// of the text at each level would take billions of steps. No time is measured here, so slow growth
// shows only as a long run.
TEST(ExpressionEval, DeepNestingStaysLinear)
{
    G_Code_Reader reader;
    const int depth = 200000;
    std::string text(depth, '[');
    text += "1";
    text += std::string(depth, ']');
    EXPECT_EQ(reader.EXPRESSION_EVAL(text), "1.0000");
}

}  // namespace
}  // namespace tessik
