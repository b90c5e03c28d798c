// Definition files as the game reads them: the values it takes, the files it refuses, and
// where a reading after an edit differs from what the edit meant.
#include "platform/GameReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Every value of a reading as "[A][B] key=value", in the reading's order; or "refused: why".
std::vector<std::string> valuesOf(const GameReading& r)
{
    if (r.refused)
        return {"refused: " + r.refusal};
    std::vector<std::string> out;
    struct At {
        std::size_t block;
        std::string path;
    };
    std::vector<At> todo{{0, ""}};
    while (!todo.empty()) {
        const At at = todo.back();
        todo.pop_back();
        const GameBlock& b = r.blocks[at.block];
        for (const auto& [folded, v] : b.values)
            out.push_back(at.path + (at.path.empty() ? "" : " ") + folded + "=" + v.value);
        for (auto it = b.blocks.rbegin(); it != b.blocks.rend(); ++it)
            todo.push_back({it->second, at.path + "[" + it->first + "]"});
    }
    return out;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> values;
};

} // namespace

TEST(GameReading, ReadsValuesAsTheGameDoesAndRefusesWhatItRefuses)
{
    using V = std::vector<std::string>;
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
        {"an unclosed comment", "[A]{X=1;} /* to the end", V{"[a] x=1"}},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(valuesOf(ReadAsTheGame(c.bytes)), c.values) << c.what << ":\n" << c.bytes;

    // Nesting past the bound is taken for a refusal, and costs no more than the bytes.
    std::string deep;
    for (std::size_t i = 0; i <= MaxGameDepth; ++i)
        deep += "[a]{";
    EXPECT_TRUE(ReadAsTheGame(deep).refused);
}

TEST(GameReading, SaysWhereAnEditIsReadOtherwiseThanMeant)
{
    const GameReading before = ReadAsTheGame("[GUN]{ID=5; [SOUND]{} ID=5; Name=Gun;}");
    struct Case {
        const char* what;
        std::string after;
        std::optional<std::string> said;
    };
    const std::vector<GameValue> meant{{{"GUN"}, "ID", "9"}};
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
        EXPECT_EQ(GameReadsOtherwise(before, ReadAsTheGame(c.after), GameEdit{meant, {}, {}}), c.said) << c.what;
    }
}

// Blocks an edit adds or takes out whole, judged by the game's reading: blocks of one name in
// one block are one block, and a block ends where the game closes it.
TEST(GameReading, SaysWhereABlockAddedOrTakenOutIsReadOtherwiseThanMeant)
{
    struct Case {
        const char* what;
        std::string before;
        std::string cut; // bytes of before taken out whole, or the block appended
        bool added;
        std::optional<std::string> said;
    };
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
         "the game would refuse the file (line 1: a \"}\" that closes no block)"},
        {"a new name", "[M1]{U=A;}", "[M2]{U=B;}", true, std::nullopt},
        {"a name the game reads already", "[M1]{U=A;}[M2]{U=C;}", "[M2]{U=B;}", true,
         "[M2] U would read \"B\" in place of \"C\": the block added would be one with the block of its name that "
         "the game reads already"},
        {"a value the block was not to have", "[M1]{U=A;}", "[M2]{U=B;V=1;}", true,
         "[M2] V would read \"1\" (before: nothing)"},
        {"after a comment that runs to the end", "[M1]{U=A;} /* to the end", "[M2]{U=B;}", true,
         "[M2] U would read nothing (before: nothing), not \"B\""},
    };
    for (const Case& c : cases) {
        GameEdit edit;
        std::string after;
        if (c.added) {
            after = c.before + c.cut;
            edit.added.push_back({"m2"});
            edit.values.push_back({{"M2"}, "U", "B"});
        } else {
            const std::size_t at = c.before.find(c.cut);
            ASSERT_NE(at, std::string::npos) << c.what;
            after = c.before.substr(0, at) + c.before.substr(at + c.cut.size());
            edit.removed.push_back({at, at + c.cut.size()});
        }
        EXPECT_EQ(GameReadsOtherwise(ReadAsTheGame(c.before), ReadAsTheGame(after), edit), c.said) << c.what;
    }
}
