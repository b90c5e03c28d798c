/*
 * Converts between text and numbers without regard to the locale. numericPrefix drops blanks, tabs
 * and line feeds, reads &H and &O whole numbers through radixNumber, and otherwise rebuilds the
 * leading decimal text for std::from_chars. roundHalfEven underlies the checked integer
 * conversions and formatDigits. generalForm prints through std::to_chars in general format, with
 * the exponent letter upper-cased.
 */
#include "platform/Numbers.h"

#include "platform/Text1252.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace platform {

namespace {

bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

double radixNumber(const std::string& s, std::size_t pos, int radix)
{
    std::uint64_t value = 0;
    bool any = false;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        int d;
        if (isDigit(c))
            d = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // A digit too big for the radix ends the number, so "&O19" reads 1.
        if (d >= radix)
            break;
        any = true;
        // Beyond a sixteenth of the 64-bit range another digit could overflow, and a value that
        // large is already past 32 bits, so it becomes an infinity at once.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::numeric_limits<double>::infinity();
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    }
    if (!any)
        return 0;
    // The width decides the sign: "&HFFFF" fits 16 bits and gives -1, "&H10000" gives 65536, and
    // "&HFFFFFFFF" gives -1 again.
    if (value <= 0xFFFF)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    if (value <= 0xFFFFFFFFULL)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return std::numeric_limits<double>::infinity();
}

} // namespace

double numericPrefix(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    // Skipped characters are dropped everywhere, not only at the front, so "1 2" reads 12 and "-
    // 5" reads -5.
    for (char c : text) {
        if (!isSkipped(c))
            s.push_back(c);
    }
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return radixNumber(s, 2, 16);
        if (s[1] == 'O' || s[1] == 'o')
            return radixNumber(s, 2, 8);
    }

    // The longest prefix that spells a number, rewritten for from_chars.
    std::string number;
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken off here and applied at the end, because from_chars takes no leading '+'.
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    bool digits = false;
    while (pos < s.size() && isDigit(s[pos])) {
        number.push_back(s[pos++]);
        digits = true;
    }
    if (pos < s.size() && s[pos] == '.') {
        number.push_back('.');
        ++pos;
        while (pos < s.size() && isDigit(s[pos])) {
            number.push_back(s[pos++]);
            digits = true;
        }
    }
    // A sign or a point without any digit, such as "-" or ".", is no number and gives 0.
    if (!digits)
        return 0;
    if (pos < s.size() && (s[pos] == 'E' || s[pos] == 'e' || s[pos] == 'D' || s[pos] == 'd')) {
        std::size_t p = pos + 1;
        std::string exponent = "e";
        if (p < s.size() && (s[p] == '+' || s[p] == '-'))
            exponent.push_back(s[p++]);
        bool expDigits = false;
        while (p < s.size() && isDigit(s[p])) {
            exponent.push_back(s[p++]);
            expDigits = true;
        }
        // An exponent letter without digits is ignored: "1.5E" reads 1.5 and "2e+" reads 2.
        if (expDigits)
            number += exponent;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // from_chars leaves value unchanged when out of range, so it is set here: "1e400" gives
    // infinity, "1e-400" gives 0, and a long digit string with no exponent gives infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too large, or too small to tell from 0: decide by the exponent's sign.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

double numericPrefix(const QString& text) { return numericPrefix(encode1252(text)); }

double numericPrefix(const char* text) { return numericPrefix(std::string_view(text ? text : "")); }

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    // Only an exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose
    // floor -3 is odd, gives -2.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

namespace {

template <typename T> std::optional<T> checkedRound(double value)
{
    const double r = roundHalfEven(value);
    // The range is checked after rounding: toByte(255.4) gives 255, while toByte(255.5) rounds to
    // 256 and gives nullopt. NaN and the infinities fail isfinite.
    if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r > static_cast<double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

QString withUpperExponent(const char* begin, const char* end)
{
    QString result = QString::fromLatin1(begin, end - begin);
    result.replace(QLatin1Char('e'), QLatin1Char('E'));
    // A negative value that prints as zero is shown without its sign.
    if (result == QLatin1String("-0"))
        return QStringLiteral("0");
    return result;
}

template <typename F> QString general(F value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    char buffer[64];
    // The precision counts significant digits in the %g manner, so trailing zeros are dropped and
    // the value's size decides whether the exponent form is used.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return withUpperExponent(buffer, result.ptr);
}

} // namespace

std::optional<std::uint8_t> toByte(double value) { return checkedRound<std::uint8_t>(value); }
std::optional<std::int16_t> toInt16(double value) { return checkedRound<std::int16_t>(value); }
std::optional<std::int32_t> toInt32(double value) { return checkedRound<std::int32_t>(value); }

QString generalForm(float value) { return general(value, 7); }
QString generalForm(double value) { return general(value, 15); }

QString formatDigits(double value, const QString& pattern)
{
    const qsizetype zeros = pattern.count(QLatin1Char('0'));
    const double rounded = roundHalfEven(value);
    // An infinity or NaN has no digits to pad and is printed in the general form.
    if (!std::isfinite(rounded))
        return generalForm(value);
    QString digits;
    // Zero leaves digits empty, so a pattern without '0' gives the empty text, while "00" gives
    // "00".
    if (rounded != 0) {
        // The largest finite double has 309 integer digits, so 400 bytes hold any rounded value in
        // fixed form.
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, std::fabs(rounded), std::chars_format::fixed, 0);
        digits = QString::fromLatin1(buffer, result.ptr - buffer);
    }
    // The padding counts every '0' in the pattern and is added before the sign: -7 under "00"
    // gives "-07".
    if (digits.size() < zeros)
        digits = QString(zeros - digits.size(), QLatin1Char('0')) + digits;
    if (rounded < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

} // namespace platform
