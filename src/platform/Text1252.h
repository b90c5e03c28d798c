#pragma once
// Windows-1252, the code page of the game's text files. The decoder maps every one of
// the 256 byte values to its own character (the five bytes the code page leaves
// undefined become U+0081, U+008D, U+008F, U+0090, U+009D), so encode(decode(b)) == b.
// Lower-casing folds ASCII and the code page's capitals, on bytes and on text alike.

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace platform {

// The character of a byte, and the byte of a character (-1 when the code page has none).
char16_t unicodeOf1252(unsigned char byte);
int byteOf1252(char16_t ch);

QString decode1252(std::string_view bytes);
QString decode1252(const QByteArray& bytes);
QString decode1252(const char* bytes);
// Characters outside the code page become '?'.
std::string encode1252(const QString& text);
QByteArray encode1252Bytes(const QString& text);

unsigned char lower1252(unsigned char byte);
unsigned char upper1252(unsigned char byte);
char16_t lower1252(char16_t ch); // the same folding on the decoded character
char16_t upper1252(char16_t ch);

std::string lower1252(std::string_view bytes);
std::string lower1252(const char* bytes);
QByteArray lower1252(const QByteArray& bytes);
QString lower1252(const QString& text);
std::string upper1252(std::string_view bytes);
std::string upper1252(const char* bytes);
QByteArray upper1252(const QByteArray& bytes);
QString upper1252(const QString& text);

// Comparisons that ignore case: both sides lower-cased, then ordered by their byte values
// (text is ordered as its Windows-1252 bytes; characters outside the code page after all
// of them). compare returns <0, 0 or >0.
bool equalsNoCase(std::string_view a, std::string_view b);
bool equalsNoCase(const QString& a, const QString& b);
int compareNoCase(std::string_view a, std::string_view b);
int compareNoCase(const QString& a, const QString& b);

// The one comparator of sorted lists: ignoring case, ties broken by the exact text so
// that the order never depends on input order.
bool lessNoCase(const QString& a, const QString& b);
bool lessNoCase(std::string_view a, std::string_view b);

} // namespace platform
