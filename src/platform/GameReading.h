#pragma once
// Unit, weapon and build-menu files as the game reads them, which is not always as the
// conflict check reads them (platform/DefinitionTokens.h). The check keeps its own reading;
// an edit is checked against this one before it goes into an archive.
//
// The game's grammar:
//   - comments ("//" to the end of its line, "/*" to its "*/") are read as nothing anywhere,
//     also inside a header's name, a key or a value: "1/*old*/0" is 10. A "/*" that is never
//     closed refuses the file. CR LF and a lone CR are line ends;
//   - only blocks stand at the file's own level. A block is "[", its name up to "]", then "{";
//     in a block, "[" opens a nested block (to any depth), "}" closes it, a ";" alone is
//     nothing, and anything else begins a statement;
//   - a statement's key begins with any byte but "=" or ";" and runs to the first "=", over
//     line ends, braces and brackets ("Note{=1;" is the key "Note{"); a ";" before it refuses
//     the file. The value runs from there to the next ";" over anything;
//   - between statements, blanks are space, TAB, CR and LF. A name (a header's or a key) and a
//     value are trimmed of space, TAB, LF, VT, FF and CR; NUL and every other byte are part
//     of it;
//   - names have no case in ASCII letters alone (as toupper folds them in the C locale:
//     "[GUN\xc9]" and "[GUN\xe9]" are two blocks); a key's last statement in its block wins.
// The game refuses a file with anything but a block at its own level, a header without its
// "]" or its "{", a block that is not closed, a statement without a key or without "=", a
// value that never meets its ";", or a comment never closed.
//
// Two blocks of one name in one block are read one of two ways: the game's reader keeps the
// later alone, the check merges them (TwinBlocks). An edit of a file that holds such blocks
// must read as meant both ways.
//
// A reading is linear in the bytes whichever line ends they have (a scan for a line's end stops
// at the first CR or LF), iterative whatever the nesting, and holds names and values
// as places in the bytes read (a name or value with a comment inside it as a copy without the
// comment): a reading must not outlive its bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TwinBlocks {
    Later,  // the later of two blocks of one name is read alone, with what it holds
    Merged, // they are one block: its values and nested blocks those of both
};

struct GameReading {
    bool refused = false;
    std::string refusal; // why, with the line ("line 4: a statement without \"=\"")

    // A name or a value: bytes [begin, end) of the bytes read or, with InOwnText set in begin,
    // of ownText.
    struct Text {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    static constexpr std::uint32_t InOwnText = 0x80000000u;
    // Each block as written, in the order of the bytes; [0] is the file's own level.
    struct Block {
        Text name;
        std::uint32_t parent = 0;
        std::uint32_t header = 0; // where its "[" stands
        std::uint32_t end = 0;    // just after the "}" that closes it
    };
    // Each statement, in the order of the bytes.
    struct Statement {
        Text key;
        Text value;
        std::uint32_t block = 0;
        std::uint32_t at = 0; // where it begins
    };
    std::vector<Block> blocks;
    std::vector<Statement> statements;
    std::string_view bytes;
    std::string ownText;

    std::string_view text(Text t) const
    {
        return t.begin & InOwnText ? std::string_view(ownText).substr(t.begin & ~InOwnText, t.end - t.begin)
                                   : bytes.substr(t.begin, t.end - t.begin);
    }

    // The value of key in the block at path (header names from the top down, any case);
    // nothing when the game reads none there.
    std::optional<std::string> value(const std::vector<std::string>& path, std::string_view key,
                                     TwinBlocks twins = TwinBlocks::Merged) const;

    // Every value read, as the path of folded block names, the folded key and the value.
    struct Read {
        std::vector<std::string> path;
        std::string key;
        std::string value;
    };
    std::vector<Read> values(TwinBlocks twins) const;
};

GameReading ReadAsTheGame(std::string_view bytes);

// A value an edit means the game to read: key in the block at path.
struct GameValue {
    std::vector<std::string> path;
    std::string key;
    std::string value;
};

// The bytes [header, end) of a block, or of what an edit takes out.
struct GameSpan {
    std::size_t header = 0;
    std::size_t end = 0;
};

// What an edit means the game to read otherwise than before; everything else it is to read
// as before.
struct GameEdit {
    // Read after the edit.
    std::vector<GameValue> values;
    // Blocks the edit adds (header names from the top down): the values declared in them are
    // values the game read nothing for before. A block of the same name read already would
    // be one block with the added one (or hide it), which is not meant.
    std::vector<std::vector<std::string>> added;
    // Bytes of the file before that the edit takes out, from header to end: the values whose
    // last statement stands inside a block that the game reads wholly in them (its header to
    // its closing "}") are read no more; a value of the same name elsewhere that they hid,
    // the game would read anew, which is not meant.
    std::vector<GameSpan> removed;
};

// Where the reading after an edit differs from what the edit meant, in plain words (bytes as
// in the file): after refuses the file, a meant value is not read, or any other value reads
// otherwise than before, with two blocks of one name read either way. Where the game refused
// the file before, only the meant values are known. Nothing when after reads as meant.
std::optional<std::string> GameReadsOtherwise(const GameReading& before, const GameReading& after,
                                              const GameEdit& meant);

} // namespace platform
