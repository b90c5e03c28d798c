#pragma once
// Unit, weapon and build-menu files as the game reads them, which is not always as the
// conflict check reads them (platform/DefinitionTokens.h). The check keeps its own reading;
// an edit is checked against this one before it goes into an archive.
//
// The game's grammar:
//   - comments ("//" to the end of its line, "/*" to its "*/") may stand anywhere, also
//     inside a header's name, a key or a value, and are read as nothing: "1/*old*/0" is 10;
//   - "[NAME]" then "{" opens a block, "}" closes it; blocks nest;
//   - any other text is a statement "key=value;": the key runs to the first "=", the value
//     from there to the next ";", over line ends, braces and brackets;
//   - names (headers and keys) have no case; a key's last statement in a block wins, and
//     blocks of one name in one block are one block;
//   - blanks, TABs, NULs and line ends around a name, a key or a value are not part of it.
// The game refuses a file with a header without its "]" or its "{", a "{" without a header,
// a "}" that closes no block, a block that is not closed, a statement without "=" (before
// its ";", a brace or a bracket) or without a key, or a value that never meets its ";".
//
// Reading is linear in the bytes and holds no more than the bytes' size in names and values;
// blocks nested deeper than MaxGameDepth are taken for a refusal.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::size_t MaxGameDepth = 64;

struct GameBlock {
    std::string name; // as first written, without comments and the blanks around it
    // Folded name (lower1252) -> index in GameReading::blocks.
    std::map<std::string, std::size_t> blocks;
    struct Value {
        std::string key; // as last written
        std::string value;
        std::size_t at = 0; // where its last statement begins in the bytes
    };
    std::map<std::string, Value> values; // by folded key
};

struct GameReading {
    bool refused = false;
    std::string refusal; // why, with the line ("line 4: a statement without \"=\"")
    // [0] is the file's own level, which holds its top blocks (and statements outside any).
    std::vector<GameBlock> blocks{GameBlock{}};
    // Each block as written, in the order of the bytes: where its header begins and where the
    // "}" that closes it ends.
    struct Span {
        std::size_t header = 0;
        std::size_t end = 0;
    };
    std::vector<Span> spans;

    // The value of key in the block at path (header names from the top down, any case);
    // nothing when the game reads none there.
    const std::string* value(const std::vector<std::string>& path, std::string_view key) const;
};

GameReading ReadAsTheGame(std::string_view bytes);

// A value an edit means the game to read: key in the block at path.
struct GameValue {
    std::vector<std::string> path;
    std::string key;
    std::string value;
};

// What an edit means the game to read otherwise than before; everything else it is to read
// as before.
struct GameEdit {
    // Read after the edit.
    std::vector<GameValue> values;
    // Blocks the edit adds (header names from the top down): the values declared in them are
    // values the game read nothing for before. A block of the same name read already would
    // be one block with the added one, and the game would read the old one's values no more.
    std::vector<std::vector<std::string>> added;
    // Bytes of the file before that the edit takes out, from begin to end: the values whose
    // last statement stands inside a block that the game reads wholly in them (its header to
    // its closing "}") are read no more; a value of the same name elsewhere that they hid,
    // the game would read anew, which is not meant.
    std::vector<GameReading::Span> removed;
};

// Where the reading after an edit differs from what the edit meant, in plain words (bytes as
// in the file): after refuses the file, a meant value is not read, or any other value reads
// otherwise than before. Nothing when after reads as meant.
std::optional<std::string> GameReadsOtherwise(const GameReading& before, const GameReading& after,
                                              const GameEdit& meant);

} // namespace platform
