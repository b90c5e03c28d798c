#pragma once
// The program's number conversions. "." is the decimal point whatever the locale.

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The number that the leading numeric part of a text spells: blanks, tabs and line
// feeds are skipped everywhere, then an optional sign, digits with at most one ".",
// an optional exponent (E, e, D or d, optional sign, digits); "&H" and "&O" read hex
// and octal whole numbers (16-bit, else 32-bit two's complement, as their width
// gives). 0 when there is no number; an exponent too large gives an infinity.
double numericPrefix(std::string_view text);
double numericPrefix(const QString& text);
double numericPrefix(const char* text);

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// Rounded (halves to even) and checked: nullopt when the value does not fit (or is
// not a number).
std::optional<std::uint8_t> toByte(double value);
std::optional<std::int16_t> toInt16(double value);
std::optional<std::int32_t> toInt32(double value);

// The general form: the shortest decimal text with up to 7 (float) or 15 (double)
// significant digits, no leading blank; exponent form ("1E+07", "1.5E-05") for values
// under 0.0001 and for those whose exponent reaches the digit count.
QString generalForm(float value);
QString generalForm(double value);

// A fixed format made of '0' and '#': the value rounded to a whole number (halves to
// even), padded with zeros to the count of '0's; '#' adds no padding, and a value of
// 0 under a pattern without '0' gives the empty text. A negative value keeps its
// sign ("000" with -5 gives "-005").
QString formatDigits(double value, const QString& pattern);

} // namespace platform
