/*
 * Converts between Windows-1252 bytes and UTF-16 text, and folds case and compares strings by that
 * code page. unicodeOf1252 and byteOf1252 are inverse maps that agree with Latin-1 except in
 * 0x80..0x9F, where kHigh decides. Every decoder, encoder, case fold and comparison is built on
 * those two maps. Character folding goes through the byte and back, and QString comparisons rank
 * characters by compareKey. As a result, text orders exactly as its encoded bytes would.
 */
#include "platform/Text1252.h"

#include <array>

namespace platform {

namespace {

// 0x80..0x9F; the undefined bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Ordering key: the byte value 0..255 when the character has one, else 256 plus the code unit. For
// example, U+4E00 gives 256 + 0x4E00, so every character outside the code page sorts after all
// bytes.
int compareKey(char16_t ch)
{
    const int b = byteOf1252(ch);
    return b >= 0 ? b : 256 + ch;
}

} // namespace

char16_t unicodeOf1252(unsigned char byte)
{
    // Bytes outside 0x80..0x9F equal their own code point.
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int byteOf1252(char16_t ch)
{
    // Code points 0x80..0x9F come back only where kHigh holds them; undefined bytes keep their own
    // value, so those match too. The search is linear over 32 entries.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[static_cast<std::size_t>(i)] == ch)
            return 0x80 + i;
    }
    return -1;
}

QString decode1252(std::string_view bytes)
{
    // Uninitialized is enough because the loop fills every slot, one QChar per byte.
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = QChar(unicodeOf1252(static_cast<unsigned char>(bytes[i])));
    return result;
}

QString decode1252(const QByteArray& bytes)
{
    return decode1252(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A null pointer decodes as empty text.
QString decode1252(const char* bytes) { return decode1252(std::string_view(bytes ? bytes : "")); }

std::string encode1252(const QString& text)
{
    std::string result(static_cast<std::size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf1252(text[i].unicode());
        result[static_cast<std::size_t>(i)] = static_cast<char>(b >= 0 ? b : '?');
    }
    return result;
}

QByteArray encode1252Bytes(const QString& text)
{
    const std::string bytes = encode1252(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Example: 'A' (0x41) plus 0x20 gives 'a' (0x61). Bytes with no case pair come back unchanged.
unsigned char lower1252(unsigned char b)
{
    if (b >= 'A' && b <= 'Z')
        return static_cast<unsigned char>(b + 0x20);
    // 0xD7 is skipped inside the 0xC0..0xDE run and stays as it is; upper1252 skips 0xF7 the same
    // way.
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return static_cast<unsigned char>(b + 0x20);
    switch (b) {
    case 0x8A: return 0x9A; // Š
    case 0x8C: return 0x9C; // Œ
    case 0x8E: return 0x9E; // Ž
    case 0x9F: return 0xFF; // Ÿ
    default: return b;
    }
}

unsigned char upper1252(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 0x20);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return static_cast<unsigned char>(b - 0x20);
    switch (b) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return b;
    }
}

// A character with no byte is returned unchanged; otherwise it is folded as its byte and decoded
// again.
char16_t lower1252(char16_t ch)
{
    const int b = byteOf1252(ch);
    return b < 0 ? ch : unicodeOf1252(lower1252(static_cast<unsigned char>(b)));
}

char16_t upper1252(char16_t ch)
{
    const int b = byteOf1252(ch);
    return b < 0 ? ch : unicodeOf1252(upper1252(static_cast<unsigned char>(b)));
}

std::string lower1252(std::string_view bytes)
{
    std::string result(bytes);
    for (char& c : result)
        c = static_cast<char>(lower1252(static_cast<unsigned char>(c)));
    return result;
}

std::string lower1252(const char* bytes) { return lower1252(std::string_view(bytes ? bytes : "")); }

QByteArray lower1252(const QByteArray& bytes)
{
    QByteArray result = bytes;
    for (char& c : result)
        c = static_cast<char>(lower1252(static_cast<unsigned char>(c)));
    return result;
}

QString lower1252(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = QChar(lower1252(c.unicode()));
    return result;
}

std::string upper1252(std::string_view bytes)
{
    std::string result(bytes);
    for (char& c : result)
        c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
    return result;
}

std::string upper1252(const char* bytes) { return upper1252(std::string_view(bytes ? bytes : "")); }

QByteArray upper1252(const QByteArray& bytes)
{
    QByteArray result = bytes;
    for (char& c : result)
        c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
    return result;
}

QString upper1252(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = QChar(upper1252(c.unicode()));
    return result;
}

// Folded bytes are compared as unsigned values, so 0x80 and above sort after ASCII. When one
// string is a prefix of the other, the shorter comes first.
int compareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = lower1252(static_cast<unsigned char>(a[i]));
        const int y = lower1252(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareNoCase(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Folding before keying makes the order match compareNoCase on the encoded bytes.
        const int x = compareKey(lower1252(a[i].unicode()));
        const int y = compareKey(lower1252(b[i].unicode()));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The size test short-circuits the walk for strings of different lengths.
bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && compareNoCase(a, b) == 0; }

bool equalsNoCase(const QString& a, const QString& b) { return a.size() == b.size() && compareNoCase(a, b) == 0; }

bool lessNoCase(const QString& a, const QString& b)
{
    const int c = compareNoCase(a, b);
    // compareNoCase returns nonzero whenever the lengths differ, so a zero here means equal sizes.
    if (c != 0)
        return c < 0;
    // Same length here: order case variants by their bytes.
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Unfolded keys break the tie: for "A" against "a", 0x41 < 0x61, so "A" sorts first.
        const int x = compareKey(a[i].unicode());
        const int y = compareKey(b[i].unicode());
        if (x != y)
            return x < y;
    }
    // Identical strings give false, keeping the order strict.
    return false;
}

bool lessNoCase(std::string_view a, std::string_view b)
{
    const int c = compareNoCase(a, b);
    if (c != 0)
        return c < 0;
    // The same tie-break on raw bytes, compared as unsigned values.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return false;
}

} // namespace platform
