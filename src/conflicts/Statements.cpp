/*
 * Splits one line of a definition file into headers, braces and statements as byte offsets into
 * the line, so a caller can rewrite exactly the bytes a piece covers. codePart cuts the comment
 * off first, splitLine walks the rest from left to right, and isStatement and holdsOnly then test
 * a piece against a key or against the rest of the line.
 */
#include "conflicts/Statements.h"

#include "files/TaggedFiles.h"
#include "platform/Text1252.h"

namespace conflicts {

std::string_view codePart(std::string_view line)
{
    // The first "//" starts the comment even inside a value, so "a=x//y;" keeps only "a=x".
    const std::size_t comment = line.find("//");
    return comment == std::string_view::npos ? line : line.substr(0, comment);
}

std::vector<LinePiece> splitLine(std::string_view line)
{
    const std::string_view code = codePart(line);
    std::vector<LinePiece> pieces;
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (IsBlankByte(c)) {
            ++i;
            continue;
        }
        LinePiece piece;
        piece.begin = i;
        // Each brace is a piece of its own, one byte long.
        if (c == '{' || c == '}') {
            piece.kind = c == '{' ? LinePiece::Kind::Open : LinePiece::Kind::Close;
            piece.end = ++i;
            pieces.push_back(piece);
            continue;
        }
        if (c == '[') {
            piece.kind = LinePiece::Kind::Header;
            const std::size_t close = code.find(']', i + 1);
            // A header without its "]" takes the rest of the code, so "[UNIT" ends at the code's
            // end.
            piece.end = close == std::string_view::npos ? code.size() : close + 1;
            i = piece.end;
            pieces.push_back(piece);
            continue;
        }
        // A statement runs to its ";", or to a brace or the end of the code.
        std::size_t stop = i;
        while (stop < code.size() && code[stop] != ';' && code[stop] != '{' && code[stop] != '}')
            ++stop;
        piece.kind = LinePiece::Kind::Statement;
        // The piece's end takes in the ";" but stop does not, so neither key nor value ever holds
        // it; a brace that stopped the statement is left for the next pass of the loop.
        piece.end = stop < code.size() && code[stop] == ';' ? stop + 1 : stop;
        const std::size_t equals = code.substr(i, stop - i).find('=');
        if (equals != std::string_view::npos) {
            const std::size_t eq = i + equals;
            std::size_t keyEnd = eq;
            // Blanks on both sides of "=" are trimmed, so " Name = x ;" gives key "Name" and value
            // "x".
            while (keyEnd > i && IsBlankByte(code[keyEnd - 1]))
                --keyEnd;
            piece.keyBegin = i;
            piece.keyEnd = keyEnd;
            std::size_t valueBegin = eq + 1;
            while (valueBegin < stop && IsBlankByte(code[valueBegin]))
                ++valueBegin;
            std::size_t valueEnd = stop;
            while (valueEnd > valueBegin && IsBlankByte(code[valueEnd - 1]))
                --valueEnd;
            piece.valueBegin = valueBegin;
            piece.valueEnd = valueEnd;
        }
        i = piece.end;
        pieces.push_back(piece);
    }
    return pieces;
}

bool isStatement(std::string_view line, const LinePiece& piece, std::string_view key)
{
    // A statement without "=" keeps keyBegin and keyEnd at 0, so this test turns it away.
    if (piece.kind != LinePiece::Kind::Statement || piece.keyEnd <= piece.keyBegin)
        return false;
    return platform::lower1252(line.substr(piece.keyBegin, piece.keyEnd - piece.keyBegin)) == key;
}

bool holdsOnly(std::string_view line, std::size_t begin, std::size_t end)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The bytes of the range are skipped without being looked at, so they may hold anything.
        if (i >= begin && i < end)
            continue;
        if (!IsBlankByte(line[i]))
            return false;
    }
    return true;
}

bool holdsOnly(std::string_view line, const LinePiece& piece) { return holdsOnly(line, piece.begin, piece.end); }

} // namespace conflicts
