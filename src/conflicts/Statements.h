#pragma once
// The pieces of one line of a unit or weapon file as the game reads them: section headers,
// braces and "key=value;" statements, several of which may share a line. The parsers and
// the rewrites of unit numbers and weapon IDs read lines through this one splitter, so
// that a rewrite changes exactly the statement the check read.
#include <cstddef>
#include <string_view>
#include <vector>

namespace conflicts {

struct LinePiece {
    enum class Kind { Header, Open, Close, Statement };
    Kind kind = Kind::Statement;
    std::size_t begin = 0; // the piece's first byte
    std::size_t end = 0;   // one past its last byte (a statement's ";" included)
    // Statements only: the key without surrounding blanks, and the value between "=" and
    // ";" (or the end of the code) without surrounding blanks. A statement without "=" has
    // an empty key.
    std::size_t keyBegin = 0, keyEnd = 0;
    std::size_t valueBegin = 0, valueEnd = 0;
};

// The line up to its first "//", which starts a comment.
std::string_view codePart(std::string_view line);

// The pieces of the line's code part, in order. A "[" starts a header only where a piece
// may start (not inside a statement's value); a header runs to its "]" or the end.
std::vector<LinePiece> splitLine(std::string_view line);

// True when the piece is a statement whose key, compared without regard to case, is key
// (given in lower case).
bool isStatement(std::string_view line, const LinePiece& piece, std::string_view key);

// True when the line holds the bytes from begin to end and nothing else but blanks (a
// comment is something else).
bool holdsOnly(std::string_view line, std::size_t begin, std::size_t end);
// The same for the bytes of one piece.
bool holdsOnly(std::string_view line, const LinePiece& piece);

} // namespace conflicts
