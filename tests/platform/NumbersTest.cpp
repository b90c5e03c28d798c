/*
 * Tests number helpers that ignore the C locale: numericPrefix reads the leading number of a text
 * in its own fixed grammar, roundHalfEven and the checked conversions round half to even and
 * report out-of-range values as nullopt, generalForm writes doubles with 15 significant digits and
 * floats with 7, and formatDigits pads to 0 and # patterns.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace platform;

TEST(Numbers, NumericPrefix)
{
    // Blanks between digits are skipped, so "1615 198th" reads 1615198 and stops at 't'; D is an
    // exponent letter like E; an exponent letter without digits is dropped; four hex digits read
    // as 16-bit signed ("&HFFFF" is -1), longer ones as 32-bit; "0x10" reads only the 0.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"123", 123},
        {"  42;", 42},
        {"\t-17 units", -17},
        {"+3", 3},
        {"1 2 3", 123}, // blanks inside are skipped
        {"1615 198th Street", 1615198},
        {"3.25", 3.25},
        {".5", 0.5},
        {"-.5x", -0.5},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"2.5E-2", 0.025},
        {"1D2", 100},
        {"7e", 7},
        {"7e+", 7},
        {"12,5", 12}, // a comma is no decimal point
        {"-", 0},
        {".", 0},
        {"--5", 0},
        {"&H10", 16},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&H", 0},
        {"0x10", 0},
        {"1e-400", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numericPrefix(c.text), c.value) << c.text;
    // 1e400 overflows a double to infinity, while 1e-400 underflows to 0 above.
    EXPECT_TRUE(std::isinf(numericPrefix("1e400")));
    EXPECT_DOUBLE_EQ(numericPrefix(QStringLiteral(" 2.5 ")), 2.5);
}

TEST(Numbers, DecimalPointIgnoresTheLocale)
{
    // Under a locale with a decimal comma when the machine has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The locale name is copied before setlocale can overwrite the buffer it points to, so it can
    // be restored at the end.
    const std::string saved = previous ? previous : "C";
    // Tries locales with a decimal comma in turn; if none is installed, the checks run under the
    // current locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    // Whatever the locale, numericPrefix takes only '.' as the point and stops at ',', and
    // generalForm writes '.'.
    EXPECT_DOUBLE_EQ(numericPrefix("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(numericPrefix("1,5"), 1.0);
    EXPECT_EQ(generalForm(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(generalForm(1.5f), QStringLiteral("1.5"));
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Numbers, RoundHalfToEven)
{
    // Halves go to the even neighbour in both signs (2.5 to 2, 3.5 to 4, -2.5 to -2); other values
    // go to the nearest integer.
    const struct {
        double in, out;
    } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4},   {-0.5, 0}, {-1.5, -2},
                 {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7},    {1e16, 1e16}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Numbers, CheckedConversionsReportOverflow)
{
    // Rounding comes before the range check: -0.5 rounds to 0 and fits, -32768.5 rounds to even
    // -32768 and fits, 32767.5 rounds to 32768 and fails; NaN and infinity give nullopt.
    EXPECT_EQ(toByte(255.4), std::optional<std::uint8_t>(255));
    EXPECT_EQ(toByte(255.5), std::nullopt); // rounds to 256
    EXPECT_EQ(toByte(-0.5), std::optional<std::uint8_t>(0));
    EXPECT_EQ(toByte(-0.6), std::nullopt);
    EXPECT_EQ(toInt16(32767.0), std::optional<std::int16_t>(32767));
    EXPECT_EQ(toInt16(32767.5), std::nullopt);
    EXPECT_EQ(toInt16(-32768.5), std::optional<std::int16_t>(-32768));
    EXPECT_EQ(toInt32(2147483647.4), std::optional<std::int32_t>(2147483647));
    EXPECT_EQ(toInt32(2147483648.0), std::nullopt);
    EXPECT_EQ(toInt32(-2147483648.0), std::optional<std::int32_t>(-2147483647 - 1));
    EXPECT_EQ(toInt32(2.5), std::optional<std::int32_t>(2));
    EXPECT_EQ(toInt32(std::nan("")), std::nullopt);
    EXPECT_EQ(toInt32(numericPrefix("1e400")), std::nullopt);
}

TEST(Numbers, GeneralFormOfDoubles)
{
    // 123456789012345 has 15 digits and stays plain, 1e15 needs 16 and switches to E form with a
    // sign and at least two exponent digits; below 0.0001 E form is used too; -0 prints as 0.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-42, "-42"},
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {10000000, "10000000"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {1234567890123456, "1.23456789012346E+15"},
        {0.0001, "0.0001"},
        {1.5e-5, "1.5E-05"},
        {1e-100, "1E-100"},
        {2.5e300, "2.5E+300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalForm(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(Numbers, GeneralFormOfFloats)
{
    // 1234567 stays plain, 1e7 needs 8 digits and goes to E form, and 16777216 rounds to
    // 1.677722E+07.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},           {1.5f, "1.5"},     {1.0f / 3, "0.3333333"},
        {1234567.0f, "1234567"}, {1e7f, "1E+07"},   {12345678.0f, "1.234568E+07"},
        {1.5e-5f, "1.5E-05"},    {-0.75f, "-0.75"}, {16777216.0f, "1.677722E+07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalForm(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(Numbers, DigitPatterns)
{
    // '0' forces a digit and '#' allows one, so 5 with "##00" gives "05" and 0 with "###" gives
    // ""; digits beyond the pattern are still written; 2.5 and 3.5 round to even, and -0.4 rounds
    // to 0 and loses its sign.
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {5, "000", "005"},
        {1234, "000", "1234"},
        {0, "000", "000"},
        {5, "##00", "05"},
        {123, "##00", "123"},
        {0, "##00", "00"},
        {0, "###", ""},
        {7, "#", "7"},
        {2.5, "000", "002"},
        {3.5, "000", "004"},
        {-5, "000", "-005"},
        {-0.4, "00", "00"},
        {42, "#########0000000", "0000042"},
        {123456789, "#########0000000", "123456789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDigits(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.text))
            << c.value << " " << c.pattern;
}
