// The one reader of unit, weapon and build-menu files: the tokens it gives for each form of
// text, their parts, and the span a removal takes.
#include "platform/DefinitionTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<Token> tokensOf(std::string_view bytes, std::size_t firstLine = 0)
{
    std::vector<Token> tokens;
    TokenReader reader(bytes, firstLine);
    Token t;
    while (reader.next(t))
        tokens.push_back(t);
    return tokens;
}

// "kind text @line", with "+" after a statement's text when it ends with its ";" and "~" when
// it runs to its line's end.
std::vector<std::string> shown(std::string_view bytes, std::size_t firstLine = 0)
{
    std::vector<std::string> out;
    for (const Token& t : tokensOf(bytes, firstLine)) {
        std::string kind;
        switch (t.kind) {
        case Token::Kind::Header: kind = t.closed ? "H" : "H?"; break;
        case Token::Kind::Open: kind = "{"; break;
        case Token::Kind::Close: kind = "}"; break;
        case Token::Kind::Statement: kind = t.closed ? "S+" : t.toLineEnd ? "S~" : "S"; break;
        case Token::Kind::Comment: kind = "C"; break;
        }
        out.push_back(kind + " " + std::string(tokenText(bytes, t)) + " @" + std::to_string(t.line));
    }
    return out;
}

} // namespace

TEST(DefinitionTokens, EachFormOfTextGivesItsTokens)
{
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string bytes;
        V tokens;
    } cases[] = {
        {"a block on one line", "[A]{k=v;}", {"H [A] @0", "{ { @0", "S+ k=v; @0", "} } @0"}},
        {"sections sharing a line", "\tb=1; } [NEXT] {\r\n", {"S+ b=1; @0", "} } @0", "H [NEXT] @0", "{ { @0"}},
        {"a header without \"]\" stops at its line's end or a comment, blanks left out",
         "[GUN  \r\n[X // y",
         {"H? [GUN @0", "H? [X @1", "C // y @1"}},
        {"comments, one over lines",
         "a=1; // c\r\n/* x\r\ny */ b=2;",
         {"S+ a=1; @0", "C // c @0", "C /* x\r\ny */ @1", "S+ b=2; @2"}},
        {"a \"/*\" without its end comments out its line only",
         "/* open\r\nc=3; /* more\r\n/* d=4;",
         {"C /* open @0", "S+ c=3; @1", "C /* more @1", "C /* d=4; @2"}},
        {"the shortest comment of each kind",
         "/**/a=1;//\r\nb=2;",
         {"C /**/ @0", "S+ a=1; @0", "C // @0", "S+ b=2; @1"}},
        {"a statement stopped by a brace, a comment, its line's end",
         "a=1 }b=2 // x\nc=3",
         {"S a=1  @0", "} } @0", "S~ b=2  @0", "C // x @0", "S~ c=3 @1"}},
        {"\"[\", \"=\" and a lone \"/\" inside a value", "a=[x]=y/z;", {"S+ a=[x]=y/z; @0"}},
        {"a statement without \"=\"", "just words;x", {"S+ just words; @0", "S~ x @0"}},
        {"TAB, blank and NUL between tokens", std::string("\0\t k=v;", 7), {"S+ k=v; @0"}},
        {"every kind of line end",
         "a;\rb;\nc;\r\nd;\n\re;",
         {"S+ a; @0", "S+ b; @1", "S+ c; @2", "S+ d; @3", "S+ e; @5"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(c.bytes), c.tokens);
    }

    // From a later line on, and from any token on, the walk gives the same tokens.
    const std::string file = "archive.ufo [x]\r\n[A] { k=v; }\r\n[B]";
    EXPECT_EQ(shown(file, 1), (V{"H [A] @1", "{ { @1", "S+ k=v; @1", "} } @1", "H [B] @2"}));
    const std::vector<Token> all = tokensOf(file);
    for (std::size_t i = 0; i < all.size(); ++i) {
        TokenReader reader(file, all[i]);
        std::vector<std::size_t> begins;
        Token t;
        while (reader.next(t))
            begins.push_back(t.begin);
        ASSERT_EQ(begins.size(), all.size() - i);
        for (std::size_t k = 0; k < begins.size(); ++k)
            EXPECT_EQ(begins[k], all[i + k].begin);
    }
}

TEST(DefinitionTokens, PartsOfAStatementAndAHeader)
{
    // Key and value without the blanks, TABs and NULs around them; keys compared whole.
    const std::string bytes =
        std::string("\tMENU \t= 2 ;Name=;key;Weapon1=\t ARM_LASER\0 ;Description=see name=x;", 67);
    const std::vector<Token> t = tokensOf(bytes);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(trimmedKey(bytes, t[0]), "MENU");
    EXPECT_EQ(trimmedValue(bytes, t[0]), "2");
    EXPECT_EQ(trimmedValueBegin(bytes, t[0]), bytes.find('2'));
    EXPECT_TRUE(hasKey(bytes, t[0], "menu"));
    EXPECT_FALSE(hasKey(bytes, t[0], "menu "));
    EXPECT_FALSE(hasKey(bytes, t[0], "men"));
    // An empty value lies right after the "=".
    EXPECT_EQ(trimmedValue(bytes, t[1]), "");
    EXPECT_EQ(trimmedValueBegin(bytes, t[1]), bytes.find("=;") + 1);
    // Without a "=" there is no key and no value.
    EXPECT_FALSE(t[2].isKeyed());
    EXPECT_EQ(trimmedKey(bytes, t[2]), "");
    EXPECT_FALSE(hasKey(bytes, t[2], "key"));
    EXPECT_EQ(trimmedValue(bytes, t[3]), "ARM_LASER");
    EXPECT_TRUE(hasKey(bytes, t[3], "weapon1"));
    // A key's text inside a value is part of the value.
    EXPECT_TRUE(hasKey(bytes, t[4], "description"));
    EXPECT_FALSE(hasKey(bytes, t[4], "name"));
    EXPECT_EQ(trimmedValue(bytes, t[4]), "see name=x");
    EXPECT_TRUE(equalsFolded("\xC4rger", "\xE4rger"));

    // A header's name without the blanks and TABs inside its brackets.
    const std::string headers = "[ ARM_GUN ]\r\n[\tDAMAGE\t]\r\n[ OPEN  \r\n[]";
    const std::vector<Token> h = tokensOf(headers);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(headerName(headers, h[0]), "ARM_GUN");
    EXPECT_EQ(headerName(headers, h[1]), "DAMAGE");
    EXPECT_EQ(headerName(headers, h[2]), "OPEN");
    EXPECT_EQ(headerName(headers, h[3]), "");
}

TEST(DefinitionTokens, ARemovalTakesWholeLinesOrLeavesTheSharedLineItsEnd)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string from, to; // the span from the first from up to the first to after it (empty: the end)
        std::string left;
    } cases[] = {
        {"whole lines", "A\r\n  [X]\r\nb;\r\n[Y]\r\n", "[X]", "[Y]", "A\r\n[Y]\r\n"},
        {"starting where a line's block closes", "a; } [X] {\r\nb;\r\n}\r\n[Y]\r\n", "[X]", "[Y]", "a; }\r\n[Y]\r\n"},
        {"ending where the next one opens", "[X] { b; } [Y] { c; }\r\n", "[X]", "[Y]", "[Y] { c; }\r\n"},
        {"between two on one line", "[W] {} [X] {} [Y] {}", "[X]", "[Y]", "[W] {} [Y] {}"},
        {"to the end, which has no line end", "a; } [X] { b; }", "[X]", "", "a; }"},
        {"to the end, the shared line keeping its own end", "a; } [X] {\nb;\r\n}\r\n", "[X]", "", "a; }\n"},
        {"a whole file", "[X]\r\n{ b; }\r\n", "[X]", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t begin = c.bytes.find(c.from);
        const std::size_t end = c.to.empty() ? c.bytes.size() : c.bytes.find(c.to, begin);
        EXPECT_EQ(applyEdits(c.bytes, {removalOf(c.bytes, begin, end)}), c.left);
    }
    // Edits in any order; insertions at one offset keep theirs.
    EXPECT_EQ(applyEdits("abcdef", {{4, 5, "E"}, {1, 1, "1"}, {1, 1, "2"}, {2, 3, ""}}), "a12bdEf");
}
