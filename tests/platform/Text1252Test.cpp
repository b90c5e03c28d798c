/*
 * Tests the code-page-1252 helpers, which map each byte to one character and back, fold case on
 * bytes and on decoded text, and compare strings ignoring case. decode1252 and encode1252 convert
 * whole strings, while unicodeOf1252 and byteOf1252 convert one unit at a time. lower1252 and
 * upper1252 fold case, and one test checks that folding bytes and folding the text they decode to
 * always give the same characters. equalsNoCase, compareNoCase and lessNoCase sort decoded text in
 * the same order as the raw bytes. When two strings differ only by case, lessNoCase orders them by
 * their exact bytes.
 */
#include "platform/Text1252.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform;

TEST(Text1252, DecodeEncodeIsABijectionOverAllBytes)
{
    // Every byte value appears once, in order, so the decoded text must be 256 characters long and
    // must encode back to these exact bytes.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = decode1252(all);
    ASSERT_EQ(text.size(), 256);
    std::set<char16_t> distinct;
    for (QChar c : text)
        distinct.insert(c.unicode());
    // 256 distinct code units prove that no two bytes decode to the same character, including the
    // unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the cases below map to the code point of
    // the same number.
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_EQ(encode1252(text), all);
    EXPECT_EQ(encode1252Bytes(text), QByteArray(all.data(), 256));
}

TEST(Text1252, KnownCharacters)
{
    const struct {
        unsigned char byte;
        char16_t ch;
    } cases[] = {{0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
                 {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xDF, 0x00DF}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto& c : cases) {
        // Streaming int(c.byte) names the failing byte in the report.
        EXPECT_EQ(unicodeOf1252(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(byteOf1252(c.ch), c.byte) << int(c.byte);
    }
    // A character outside the page has no byte, and byteOf1252 reports that as -1.
    EXPECT_EQ(byteOf1252(0x0100), -1);
    // U+0100 has no byte and is written as '?', while € becomes 0x80; the literal is split so that
    // "\x80b" is not read as one hex escape.
    EXPECT_EQ(encode1252(QString::fromUtf8("a\u0100\u20ACb")), std::string("a?\x80"
                                                                           "b"));
    // The literal is split for the same reason, since e is a hex digit.
    EXPECT_EQ(decode1252("3.1 \xDF"
                         "eta4"),
              QString::fromUtf8("3.1 ßeta4"));
}

TEST(Text1252, LowerFoldsAsciiAndTheCodePageCapitals)
{
    const struct {
        unsigned char upper, lower;
    } pairs[] = {{'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDE, 0xFE},
                 {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const auto& p : pairs) {
        // Each byte must fold both ways: the Latin-1 capitals 0xC0–0xDE pair with 0xE0–0xFE, and
        // the 0x80 row pairs Š, Œ, Ž and Ÿ with 0x9A, 0x9C, 0x9E and 0xFF.
        EXPECT_EQ(lower1252(p.upper), p.lower) << int(p.upper);
        EXPECT_EQ(upper1252(p.lower), p.upper) << int(p.lower);
    }
    // Left alone: the multiplication and division signs, sharp s, micro, digits, signs.
    for (int v : {0xD7, 0xF7, 0xDF, 0xB5, int('0'), int('['), int('@'), 0x80, 0x81}) {
        const auto b = static_cast<unsigned char>(v);
        EXPECT_EQ(lower1252(b), b) << int(b);
        EXPECT_EQ(upper1252(b), b) << int(b);
    }
}

TEST(Text1252, TextAndBytesFoldAlike)
{
    // Folding the byte and then decoding must equal decoding and then folding the character, so
    // the byte and text overloads can never disagree.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(lower1252(unicodeOf1252(byte)), unicodeOf1252(lower1252(byte))) << b;
        EXPECT_EQ(upper1252(unicodeOf1252(byte)), unicodeOf1252(upper1252(byte))) << b;
    }
    EXPECT_EQ(lower1252(std::string_view("ARM\xC9"
                                         "E\x8A")),
              std::string("arm\xE9"
                          "e\x9A"));
    EXPECT_EQ(lower1252(QByteArray("CORE.UFO")), QByteArray("core.ufo"));
    // Ÿ (U+0178) lowers to ÿ even though it lies outside Latin-1; the folding follows the page,
    // not only the first 256 code points.
    EXPECT_EQ(lower1252(QString::fromUtf8("ÉTÉ Œuvre ŸZ")), QString::fromUtf8("été œuvre ÿz"));
    EXPECT_EQ(upper1252(QString::fromUtf8("été œuvre ÿz")), QString::fromUtf8("ÉTÉ ŒUVRE ŸZ"));
}

TEST(Text1252, CompareIgnoringCase)
{
    EXPECT_TRUE(equalsNoCase(std::string_view("TOTALA1.HPI"), std::string_view("totala1.hpi")));
    EXPECT_TRUE(equalsNoCase(QStringLiteral("Armcom"), QStringLiteral("ARMCOM")));
    EXPECT_TRUE(equalsNoCase(QString::fromUtf8("Ÿes"), QString::fromUtf8("ÿES")));
    EXPECT_FALSE(equalsNoCase(QStringLiteral("arm"), QStringLiteral("arm ")));
    EXPECT_LT(compareNoCase(QStringLiteral("abc"), QStringLiteral("ABD")), 0);
    EXPECT_GT(compareNoCase(QStringLiteral("b"), QStringLiteral("A")), 0);
    // When one string is a prefix of the other, the shorter string sorts first.
    EXPECT_LT(compareNoCase(QStringLiteral("ab"), QStringLiteral("ABC")), 0);
    // Bytes and decoded text order alike, including the 0x80 row (€ before Š).
    EXPECT_LT(compareNoCase(std::string_view("\x80"), std::string_view("\x8A")), 0);
    EXPECT_LT(compareNoCase(decode1252("\x80"), decode1252("\x8A")), 0);
    // Ÿ (0x9F) folds to ÿ (0xFF), after þ (0xFE), in both forms.
    EXPECT_GT(compareNoCase(std::string_view("\x9F"), std::string_view("\xFE")), 0);
    EXPECT_GT(compareNoCase(decode1252("\x9F"), decode1252("\xFE")), 0);
    // Ties are broken by the exact bytes, so sorting never depends on input order.
    EXPECT_TRUE(lessNoCase(QStringLiteral("ABC"), QStringLiteral("abc")));
    EXPECT_FALSE(lessNoCase(QStringLiteral("abc"), QStringLiteral("ABC")));
    // Ÿ sorts before ÿ because its byte 0x9F is lower than 0xFF, although its code point U+0178 is
    // higher than U+00FF, so the tie is broken on page bytes, not on code units.
    EXPECT_TRUE(lessNoCase(decode1252("\x9F"), decode1252("\xFF")));
    EXPECT_TRUE(lessNoCase(std::string_view("X"), std::string_view("x")));
}
