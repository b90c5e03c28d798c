// Definition files as the game reads them: the values it takes, the files it refuses, and
// where a reading after an edit differs from what the edit meant.
#include "platform/GameReading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <string_view>
#include <vector>

using namespace platform;

namespace {

// Every value of a reading as "[A][B] key=value", sorted; or "refused: why".
std::vector<std::string> valuesOf(const GameReading& r, TwinBlocks twins = TwinBlocks::Merged)
{
    // A refused reading yields a single entry holding its reason, so an expectation holds either
    // the values or the refusal, never both.
    if (r.refused)
        return {"refused: " + r.refusal};
    std::vector<std::string> out;
    // Each value comes with the names of the blocks it sits in. The expectations show names and
    // keys lowercased, while values keep their case and bytes.
    for (const GameReading::Read& v : r.values(twins)) {
        std::string path;
        for (const std::string& name : v.path)
            path += "[" + name + "]";
        // Key and value are joined with nothing trimmed or added, so kept blanks and line ends
        // show as read, for example "[u] name=a \r\nc".
        out.push_back(path + (path.empty() ? "" : " ") + v.key + "=" + v.value);
    }
    // Sorting makes the comparison independent of the order in which values() yields the entries.
    std::sort(out.begin(), out.end());
    return out;
}

struct ReadCase {
    const char* what;
    // This is a std::string so that a case may hold NUL bytes. The NUL cases build it with an
    // explicit length, such as 27, because a literal would stop at the first NUL.
    std::string bytes;
    std::vector<std::string> values;
};

} // namespace

TEST(GameReading, ReadsValuesAsTheGameDoesAndRefusesWhatItRefuses)
{
    using V = std::vector<std::string>;
    // Together the cases set the rules. A value runs to the next ";" over braces and line ends,
    // and a key runs to its "=" the same way. The last statement of a key wins. Comments are cut
    // out even inside names. Each refusal names its line, and a lone CR counts as a line end.
    const ReadCase cases[] = {
        {"plain", "[UNITINFO]\r\n{\r\n\tUnitNumber=5;\r\n\tName=One;\r\n}\r\n",
         V{"[unitinfo] name=One", "[unitinfo] unitnumber=5"}},
        {"a comment inside a value", "[U]{UnitNumber=1/*old*/0;}", V{"[u] unitnumber=10"}},
        {"a comment inside a key", "[U]{UnitNumber/*c*/=602;}", V{"[u] unitnumber=602"}},
        {"a line end between key and \"=\"", "[U]{UnitNumber\r\n=53;}", V{"[u] unitnumber=53"}},
        {"a value on the next line", "[U]{UnitNumber=\r\n\t633;}", V{"[u] unitnumber=633"}},
        {"a line comment in a value", "[U]{Name=a // b;\r\nc;}", V{"[u] name=a \r\nc"}},
        {"the last statement wins, any case", "[U]{ID=1; id=2; Id = 3 ;}", V{"[u] id=3"}},
        {"names have no case", "[Gun]{ID=1;} [GUN]{Name=x;}", V{"[gun] id=1", "[gun] name=x"}},
        {"blocks nest", "[GUN]{ID=5; [SOUND]{} ID=6; [DAMAGE]{default=10;}}",
         V{"[gun] id=6", "[gun][damage] default=10"}},
        {"a value runs over braces to its \";\"", "[A]{UNITNAME=ARMONE\r\n}\r\n[B]{X=1;}",
         V{"[a] unitname=ARMONE\r\n}\r\n[B]{X=1"}},
        {"empty statements", "[A]{;X=1;;}", V{"[a] x=1"}},
        {"a statement without \"=\"", "[U]{UnitNumber=4321; // x\r\n\t633;}",
         V{"refused: line 2: a statement without \"=\""}},
        {"a value without its \";\"", "[A]{\r\nUNITNAME=ARMONE\r\n}\r\n",
         V{"refused: line 2: a value without its \";\""}},
        {"an unclosed block", "[A]{X=1;", V{"refused: line 1: the block [A] is not closed"}},
        {"a stray \"}\"", "[A]{X=1;}}", V{"refused: line 1: a \"}\" that closes no block"}},
        {"a header without its block", "[A] X=1;", V{"refused: line 1: the header [A] without its \"{\""}},
        {"a header without its \"]\"", "[A", V{"refused: line 1: a header without its \"]\""}},
        {"a brace without a header", "{X=1;}", V{"refused: line 1: a \"{\" without a header"}},
        {"a statement without a key", "[A]{=1;}", V{"refused: line 1: a statement without a key"}},
        {"a comment never closed", "[A]{X=1;} /* to the end",
         V{"refused: line 1: a comment \"/*\" that is never closed"}},
        {"a comment never closed inside a value", "[A]{X=1/*;\r\n}",
         V{"refused: line 1: a comment \"/*\" that is never closed"}},
        // Names and values are trimmed of VT and FF too; between statements they begin a key.
        {"a key and a value trimmed of VT and FF",
         "[U]{UnitNumber=500; UnitNumber\x0b=389; ID\x0c=\x0b"
         "219\x0c;}",
         V{"[u] id=219", "[u] unitnumber=389"}},
        {"a key that begins with VT", "[U]{\x0bUnitNumber=389;}", V{"[u] unitnumber=389"}},
        {"a key that is all VT", "[U]{\x0b=1;}", V{"[u] =1"}},
        {"NUL is a character",
         std::string("[U]{UnitNumber=\0"
                     "777;\0ID=1;}",
                     27),
         V{std::string("[u] \0id=1", 9), std::string("[u] unitnumber=\0"
                                                     "777",
                                                     19)}},
        {"NUL where a statement may stand", std::string("[U]{X=1;}\0", 10),
         V{"refused: line 1: a statement outside any block"}},
        // A key runs to its "=" over braces, brackets and line ends.
        {"a brace in a key", "[U]{UnitNumber=500;\r\n\tNote{=1;\r\n\tUnitNumber/*old*/=389;}",
         V{"[u] note{=1", "[u] unitnumber=389"}},
        {"a stray brace takes in the next line's key", "[U]{UnitNumber=500;\r\n{\r\n\tUnitNumber=389;\r\n}",
         V{"[u] unitnumber=500", "[u] {\r\n\tunitnumber=389"}},
        {"a bracket and a closing brace in a key", "[U]{A]}[b=1;}", V{"[u] a]}[b=1"}},
        {"a \";\" before the \"=\"", "[U]{Note; UnitNumber=5;}", V{"refused: line 1: a statement without \"=\""}},
        {"a \";\" alone is nothing", "[U]{;;UnitNumber=5;;}", V{"[u] unitnumber=5"}},
        {"a statement outside any block", "UnitNumber=5;\r\n[U]{X=1;}",
         V{"refused: line 1: a statement outside any block"}},
        {"a \";\" outside any block", "[U]{X=1;};", V{"refused: line 1: a statement outside any block"}},
        {"comments between a header and its brace", "[U] // the unit\r\n/* x */ {X=1;}", V{"[u] x=1"}},
        {"a comment inside a header's name", "[UNIT/*x*/INFO ]{X=1;}", V{"[unitinfo] x=1"}},
        {"a comment inside a value with blanks around it", "[U]{Name = a /*x*/ b ;}", V{"[u] name=a  b"}},
        {"a lone CR ends a line comment", "[U]{X=1; // note\rY=2;}", V{"[u] x=1", "[u] y=2"}},
        {"a CR LF ends a line comment", "[U]{X=1; // note\r\nY=2;}", V{"[u] x=1", "[u] y=2"}},
        {"a refusal after a lone CR", "[U]{X=1;\r\r\n=2;}", V{"refused: line 3: a statement without a key"}},
        // Names have no case in ASCII letters alone, as toupper folds them in the C locale.
        {"block names that differ in the case of a letter beyond ASCII",
         "[GUN\xc9]{ID=1;} [GUN\xe9]{ID=2;} [gun\xc9]{Name=x;}",
         V{"[gun\xc9] id=1", "[gun\xc9] name=x", "[gun\xe9] id=2"}},
        {"keys that differ in the case of a letter beyond ASCII", "[U]{K\xc9=1; k\xe9=2; k\xc9=3;}",
         V{"[u] k\xc9=3", "[u] k\xe9=2"}},
    };
    // The bytes are printed on failure because the case name alone does not show the exact input.
    for (const ReadCase& c : cases)
        EXPECT_EQ(valuesOf(ReadAsTheGame(c.bytes)), c.values) << c.what << ":\n" << c.bytes;
}

// Blocks nest to any depth: far deeper than a call stack could follow, read in one pass.
TEST(GameReading, ReadsBlocksNestedToAnyDepth)
{
    // Each level adds four bytes of "[a]{" and one "}", so the file is 200000 × 5 + 4 = 1,000,004
    // bytes.
    constexpr std::size_t Depth = 200000;
    std::string deep;
    for (std::size_t i = 0; i < Depth; ++i)
        deep += "[a]{";
    deep += "x=1;";
    for (std::size_t i = 0; i < Depth; ++i)
        deep += "}";
    const GameReading r = ReadAsTheGame(deep);
    ASSERT_FALSE(r.refused) << r.refusal;
    // A lookup must name every level, given here in uppercase. Depth names find the value, and
    // Depth − 1 names stop one block short and find nothing.
    EXPECT_EQ(r.value(std::vector<std::string>(Depth, "A"), "X"), "1");
    EXPECT_EQ(r.value(std::vector<std::string>(Depth - 1, "A"), "X"), std::nullopt);

    std::string changed = deep;
    // Offset 2 past the match is the value's digit, so only the value changes, from 1 to 2.
    changed[changed.find("x=1") + 2] = '2';
    const GameReading after = ReadAsTheGame(changed);
    // The edit meant exactly this change, so nothing is reported.
    EXPECT_EQ(GameReadsOtherwise(r, after, GameEdit{{{std::vector<std::string>(Depth, "A"), "x", "2"}}, {}, {}}),
              std::nullopt);
    // An empty edit means no change, so the new value is reported. The long path shows its first
    // four and last four names around "[...]".
    const std::optional<std::string> said = GameReadsOtherwise(r, after, GameEdit{});
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "[a][a][a][a][...][a][a][a][a] x would read \"2\" (before: \"1\")");
}

// Two blocks of one name in one block: the game's reader keeps the later alone, the check
// merges them.
TEST(GameReading, ReadsTwoBlocksOfOneNameBothWays)
{
    // [M] and [m] are one name, and the [N] between them does not part them. Merged joins both
    // blocks: a from the first, b=2 from the later winning over b=1, c, and the nested [S]. Later
    // keeps only the later block, so A is not found there.
    const GameReading r = ReadAsTheGame("[M]{A=1; B=1; [S]{X=1;}} [N]{} [m]{B=2; C=2;}");
    EXPECT_EQ(valuesOf(r, TwinBlocks::Merged),
              (std::vector<std::string>{"[m] a=1", "[m] b=2", "[m] c=2", "[m][s] x=1"}));
    EXPECT_EQ(valuesOf(r, TwinBlocks::Later), (std::vector<std::string>{"[m] b=2", "[m] c=2"}));
    EXPECT_EQ(r.value({"M"}, "A", TwinBlocks::Merged), "1");
    EXPECT_EQ(r.value({"M"}, "A", TwinBlocks::Later), std::nullopt);
    // Nested twins under a block that is itself read alone.
    const GameReading nested = ReadAsTheGame("[M]{[S]{X=1;}} [M]{[S]{Y=1;} [S]{Z=1;}}");
    // Merged joins all three [S] blocks of both [M] blocks. Later takes the later [M] and, within
    // it, the later [S], leaving only z=1.
    EXPECT_EQ(valuesOf(nested, TwinBlocks::Merged),
              (std::vector<std::string>{"[m][s] x=1", "[m][s] y=1", "[m][s] z=1"}));
    EXPECT_EQ(valuesOf(nested, TwinBlocks::Later), (std::vector<std::string>{"[m][s] z=1"}));
}

TEST(GameReading, SaysWhereAnEditIsReadOtherwiseThanMeant)
{
    // ID is set twice in [GUN], and the second statement is the one read, so an edit to 9 must
    // change that one.
    const GameReading before = ReadAsTheGame("[GUN]{ID=5; [SOUND]{} ID=5; Name=Gun;}");
    struct Case {
        const char* what;
        std::string after;
        std::optional<std::string> said;
    };
    // A GameValue holds a block path, a key and the value the edit meant to be read there.
    const std::vector<GameValue> meant{{{"GUN"}, "ID", "9"}};
    // A report names the block and key as in the meant value or the file, then the value after and
    // before. "not" and the meant value follow when the meant value is not what would be read. A
    // refusal is reported with its reason instead.
    const Case cases[] = {
        {"as meant", "[GUN]{ID=9; [SOUND]{} ID=9; Name=Gun;}", std::nullopt},
        {"the last statement still the old one", "[GUN]{ID=9; [SOUND]{} ID=5; Name=Gun;}",
         "[GUN] ID would read \"5\" (before: \"5\"), not \"9\""},
        {"another value changed", "[GUN]{ID=9; [SOUND]{} ID=9; Name=Gum;}",
         "[GUN] Name would read \"Gum\" (before: \"Gun\")"},
        {"a value gone", "[GUN]{ID=9; [SOUND]{} ID=9;}", "[GUN] Name would no longer be read (before: \"Gun\")"},
        {"a value added", "[GUN]{ID=9; [SOUND]{x=1;} ID=9; Name=Gun;}",
         "[GUN][SOUND] x would read \"1\" (before: nothing)"},
        {"refused", "[GUN]{ID=9; [SOUND]{} ID=9; Name=Gun;",
         "the game would refuse the file (line 1: the block [GUN] is not closed)"},
    };
    for (const Case& c : cases) {
        // Each after file is compared with the same before reading and the same single meant
        // value.
        EXPECT_EQ(GameReadsOtherwise(before, ReadAsTheGame(c.after), GameEdit{meant, {}, {}}), c.said) << c.what;
    }
}

// Blocks an edit adds or takes out whole, judged by the game's reading: blocks of one name in
// one block are one block, and a block ends where the game closes it.
TEST(GameReading, SaysWhereABlockAddedOrTakenOutIsReadOtherwiseThanMeant)
{
    // Each case either cuts bytes out of before or appends a block to it, as the added flag
    // chooses.
    struct Case {
        const char* what;
        std::string before;
        std::string cut; // bytes of before taken out whole, or the block appended
        bool added;
        std::optional<std::string> said;
    };
    // Taking out a block whose values a later twin hid changes nothing, but taking out the hiding
    // one brings the earlier values back. A cut that includes an outer block's closing brace gets
    // the file refused. A header the game reads inside a value is no block, so cutting it changes
    // that value.
    const Case cases[] = {
        {"the only block of its name", "[A]{X=1;}[B]{Y=1;}", "[B]{Y=1;}", false, std::nullopt},
        {"a block nested in it goes with it", "[A]{X=1;}[B]{Y=1;[C]{Z=1;}}", "[B]{Y=1;[C]{Z=1;}}", false, std::nullopt},
        {"one of two of a name, whose values the later one hid", "[M]{U=ORPHAN;K=1;}[M]{U=OTHER;}",
         "[M]{U=ORPHAN;K=1;}", false, std::nullopt},
        {"one of two of a name, which hid the earlier one's values", "[M]{U=OTHER;}[M]{U=ORPHAN;}", "[M]{U=ORPHAN;}",
         false, "[M] U would read \"OTHER\" (before: \"ORPHAN\", of the block taken out)"},
        {"a block the game reads nested in the one before, with its closing brace", "[M1]{U=A;\r\n[M2]{U=B;}\r\n}\r\n",
         "[M2]{U=B;}\r\n}\r\n", false, "the game would refuse the file (line 2: the block [M1] is not closed)"},
        {"a block the game reads nested in the one before, alone", "[M1]{U=A;\r\n[M2]{U=B;}\r\n}\r\n", "[M2]{U=B;}",
         false, std::nullopt},
        {"a header the game reads inside a value", "[A]{N=x\r\n}\r\n[B]{Y=1;}\r\n[C]{Z=2;}", "[B]{Y=1;}", false,
         "[A] N would read \"x\" + line end + \"}\" + line end + \"\" + line end + \"[C]{Z=2\" (before: \"x\" + "
         "line end + \"}\" + line end + \"[B]{Y=1\")"},
        {"the bytes of a block but not its end", "[A]{X=1;[B]{}Y=2;}[C]{Z=1;}", "[A]{X=1;[B]{}", false,
         "the game would refuse the file (line 1: a statement outside any block)"},
        {"a new name", "[M1]{U=A;}", "[M2]{U=B;}", true, std::nullopt},
        {"a name the game reads already", "[M1]{U=A;}[M2]{U=C;}", "[M2]{U=B;}", true,
         "[M2] U would read \"B\" in place of \"C\": the block added would be one with the block of its name that "
         "the game reads already"},
        {"a value the block was not to have", "[M1]{U=A;}", "[M2]{U=B;V=1;}", true,
         "[M2] V would read \"1\" (before: nothing)"},
        {"after a comment that runs to the end", "[M1]{U=A;} /* to the end", "[M2]{U=B;}", true,
         "the game would refuse the file (line 1: a comment \"/*\" that is never closed)"},
    };
    for (const Case& c : cases) {
        GameEdit edit;
        std::string after;
        // An appended block is declared as an added m2 meaning U=B. Names match without case, so
        // "m2" and "M2" are one.
        if (c.added) {
            after = c.before + c.cut;
            edit.added.push_back({"m2"});
            edit.values.push_back({{"M2"}, "U", "B"});
        } else {
            // A removed block is found by its bytes in before and given as the byte range it held,
            // from its start to just past its end.
            const std::size_t at = c.before.find(c.cut);
            ASSERT_NE(at, std::string::npos) << c.what;
            after = c.before.substr(0, at) + c.before.substr(at + c.cut.size());
            // For "[A]{X=1;}[B]{Y=1;}" with "[B]{Y=1;}" cut, at is 9, and the range is 9 to 18.
            edit.removed.push_back({at, at + c.cut.size()});
        }
        EXPECT_EQ(GameReadsOtherwise(ReadAsTheGame(c.before), ReadAsTheGame(after), edit), c.said) << c.what;
    }
}

// Where the game reads two blocks of one name, an edit must read as meant both ways; where it
// refused the file before, the edit must make it read the values meant.
TEST(GameReading, SaysWhereAnEditOfTwinBlocksOrOfARefusedFileIsReadOtherwise)
{
    struct Case {
        const char* what;
        std::string before, after;
        std::optional<std::string> said;
    };
    // Every case means that [M] A reads 5, so the twin cases show which of the two blocks has to
    // carry it.
    const std::vector<GameValue> meant{{{"M"}, "A", "5"}};
    const Case cases[] = {
        {"the value in the later block", "[M]{B=1;}[M]{A=1;}", "[M]{B=1;}[M]{A=5;}", std::nullopt},
        {"the value in the earlier block", "[M]{A=1;}[M]{B=2;}", "[M]{A=5;}[M]{B=2;}",
         "[M] A would read nothing (before: nothing), not \"5\", where of two blocks of one name the later is read "
         "alone"},
        {"a value of the earlier block changed besides", "[M]{A=1;C=1;}[M]{A=1;}", "[M]{A=5;C=2;}[M]{A=5;}",
         "[M] C would read \"2\" (before: \"1\")"},
        {"a twin added", "[M]{A=1;}", "[M]{A=5;}[M]{A=5;}",
         "[M] A would read \"5\" in place of \"1\": the block added would be one with the block of its name that the "
         "game reads already"},
        {"a refused file made readable as meant", "[M]{A=1", "[M]{A=5;}", std::nullopt},
        {"a refused file made readable otherwise", "[MENUENTRY1]{A=1; UNITNAME=BETA\r\n}",
         "[MENUENTRY1]{A=1; UNITNAME=BETA\r\n\tA=5;\r\n}", "[M] A would read nothing (before: nothing), not \"5\""},
        {"a refused file still refused", "[M]{A=1", "[M]{A=5",
         "the game would refuse the file (line 1: a value "
         "without its \";\")"},
    };
    for (const Case& c : cases) {
        GameEdit edit{meant, {}, {}};
        // Only this case declares the second [M] as added, so it is judged as a block joining its
        // twin rather than as a stray change.
        if (std::string_view(c.what) == "a twin added")
            edit.added.push_back({"M"});
        EXPECT_EQ(GameReadsOtherwise(ReadAsTheGame(c.before), ReadAsTheGame(c.after), edit), c.said) << c.what;
    }
}

// Names that differ in the case of a letter beyond ASCII are two names to the game: an edit of
// one is read there alone, and an edit that changes the other too is told.
TEST(GameReading, TakesNamesThatDifferBeyondASCIIForTwo)
{
    // Lookups fold the ASCII letters only. {"gun\xc9"} finds the first block's ID, while the block
    // whose last byte differs is a separate block with no ID, even when merged.
    const GameReading r = ReadAsTheGame("[GUN\xc9]{ID=5;} [GUN\xe9]{Name=x;}");
    EXPECT_EQ(r.value({"gun\xc9"}, "id", TwinBlocks::Later), "5");
    EXPECT_EQ(r.value({"GUN\xe9"}, "ID", TwinBlocks::Merged), std::nullopt);
    EXPECT_EQ(r.value({"GUN\xe9"}, "NAME", TwinBlocks::Later), "x");

    struct Case {
        const char* what;
        std::string before, after;
        GameValue meant;
        std::optional<std::string> said;
    };
    // An edit to one of two such names is read there alone, and a change to the other name's value
    // is reported even if the meant value is right.
    const Case cases[] = {
        {"a value beside a block of its name in another case",
         "[GUN\xc9]{ID=5;} [GUN\xe9]{Name=x;}",
         "[GUN\xc9]{ID=7;} [GUN\xe9]{Name=x;}",
         {{"GUN\xc9"}, "ID", "7"},
         std::nullopt},
        {"the values of both blocks changed",
         "[GUN\xc9]{ID=5;} [GUN\xe9]{ID=6;}",
         "[GUN\xc9]{ID=7;} [GUN\xe9]{ID=7;}",
         {{"GUN\xe9"}, "ID", "7"},
         "[GUN\xc9] ID would read \"7\" (before: \"5\")"},
        {"a key beside a key of its name in another case",
         "[U]{K\xc9=1; k\xe9=2;}",
         "[U]{K\xc9=1; k\xe9=5;}",
         {{"U"}, "k\xe9", "5"},
         std::nullopt},
        {"the other key changed",
         "[U]{K\xc9=1; k\xe9=2;}",
         "[U]{K\xc9=1; k\xe9=5;}",
         {{"U"}, "K\xc9", "5"},
         "[U] K\xc9 would read \"1\" (before: \"1\"), not \"5\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameReadsOtherwise(ReadAsTheGame(c.before), ReadAsTheGame(c.after), GameEdit{{c.meant}, {}, {}}),
                  c.said)
            << c.what;
}

// A file reads alike whichever line ends it has: LF, CR LF or a lone CR. The texts are written
// with LF; a line end inside a value is shown as LF.
TEST(GameReading, ReadsEachKindOfLineEndAlike)
{
    // Each LF of a text becomes the given ending, producing the CR LF and lone CR versions of one
    // text.
    const auto withEnds = [](const std::string& text, std::string_view end) {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? std::string(end) : std::string(1, c);
        return out;
    };
    // CR LF and lone CR inside read values and refusals become LF, so they compare with the LF
    // reading.
    const auto asLF = [](std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            out += text[i] == '\r' ? '\n' : text[i];
        }
        return out;
    };
    // Some texts are refused: an unclosed block, a comment never closed, a statement after the
    // last block. Their refusals, line numbers included, must therefore match across endings as
    // well.
    const std::string texts[] = {
        "[UNITINFO] // the unit\n{\n\tUnitName=ONE; // its name\n\tUnitNumber=5; // its number\n"
        "\t/* an older one:\n\tUnitNumber=4; */\n\tName=a // b;\nc;\n}\n// the end",
        "[GUN]\n{\n\tID=5; //\n\t[DAMAGE] // nested\n\t{\n\t\tdefault=10;//\n\t}\n\tName=x\n\t;\n}",
        "[U]\n{\n\tX=1; // fine\n\tY=2;\n}\n// then\n=3;\n",
        "[U]\n{\n\tX=1; // to the end",
        "[U]\n{\n\tX=1; /* never closed\n}\n",
        "[M]{A=1;} // one\n[M]{B=2;} // two\n",
    };
    for (const std::string& text : texts) {
        const GameReading lf = ReadAsTheGame(text);
        for (const TwinBlocks twins : {TwinBlocks::Merged, TwinBlocks::Later}) {
            const std::vector<std::string> values = valuesOf(lf, twins);
            // The LF reading is the reference, and only the other two endings are compared with
            // it.
            for (const std::string_view end : {"\r\n", "\r"}) {
                const std::string other = withEnds(text, end);
                std::vector<std::string> read = valuesOf(ReadAsTheGame(other), twins);
                for (std::string& v : read)
                    v = asLF(v);
                EXPECT_EQ(read, values) << other;
            }
        }
    }
    // An edit is judged alike too.
    const std::string before = texts[0];
    std::string after = before;
    // "UnitNumber=5" is 12 bytes, so only its digit changes, in the same place for every ending
    // applied afterwards.
    after.replace(after.find("UnitNumber=5"), 12, "UnitNumber=7");
    const GameEdit meant{{{{"UNITINFO"}, "UnitNumber", "7"}}, {}, {}};
    std::string renamed = after;
    // renamed also changes UnitName, which the edit did not mean, so that change must be reported
    // alike for every ending.
    renamed.replace(renamed.find("UnitName=ONE"), 12, "UnitName=TWO");
    for (const std::string_view end : {"\n", "\r\n", "\r"}) {
        EXPECT_EQ(GameReadsOtherwise(ReadAsTheGame(withEnds(before, end)), ReadAsTheGame(withEnds(after, end)), meant),
                  std::nullopt);
        EXPECT_EQ(
            GameReadsOtherwise(ReadAsTheGame(withEnds(before, end)), ReadAsTheGame(withEnds(renamed, end)), meant),
            "[UNITINFO] UnitName would read \"TWO\" (before: \"ONE\")");
    }
}
