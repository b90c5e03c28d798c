#pragma once
// The one reader of the structure of unit, weapon and build-menu files. Their text is
// free-form: a "[HEADER]", a brace, a "key=value;" statement or a comment may stand
// anywhere between line ends, several on one line. The reader walks a file's bytes once and
// gives its tokens in order, each with its byte offsets and its line, without copying: the
// tagging of the work copies, the build-menu locator, the parsers and every rewrite read the
// same structure, so that a rewrite changes exactly the bytes of what it found.
//
// Tokens, where one may start (TAB, blank, NUL and line ends between them are passed over):
//   "//"   a comment to the end of its line;
//   "/*"   a comment to its "*/", over line ends; without one, to the end of its line;
//   "{"    and "}" one byte each;
//   "["    a header to its "]"; without one on its line, to the end of the line or a "//",
//          trailing blanks left out;
//   else   a statement: to its ";" (included), or up to a brace, a comment or its line's
//          end. Its key is the text before its first "=", its value the text after it.
// A "[" or a "=" inside a statement's value is part of the value.
//
// Keys, values and header names are read here alone: a key whole and without the blanks
// around it, compared without regard to case (hasKey); a value and a header's name without
// the blanks around them. No reader matches a key's text inside a statement.
//
// A walk takes time linear in the bytes whatever a line holds, and holds no token but the one
// it gives: callers that need tokens again keep the few they need.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The bytes passed over around tokens: TAB, blank and NUL.
constexpr bool IsBlankByte(char c) { return c == '\t' || c == ' ' || c == '\0'; }

struct Token {
    enum class Kind : std::uint8_t { Header, Open, Close, Statement, Comment };
    Kind kind = Kind::Statement;
    // Header: it has its "]". Statement: it ends with its ";". Comment: a "/*" has its "*/".
    bool closed = false;
    // Statement without ";" that runs to the end of its line (or to a comment there), not
    // stopped by a brace.
    bool toLineEnd = false;
    std::size_t begin = 0;     // first byte
    std::size_t end = 0;       // one past the last byte
    std::size_t equals = npos; // Statement: its first "=", or npos
    std::size_t line = 0;      // 0-based index of the line it starts on
    std::size_t lineBegin = 0; // offset of that line's first byte

    static constexpr std::size_t npos = std::string_view::npos;

    bool is(Kind k) const { return kind == k; }
    // A statement with a "=".
    bool isKeyed() const { return kind == Kind::Statement && equals != npos; }
};

class TokenReader {
public:
    // From the first byte, or from the start of line firstLine (0-based).
    explicit TokenReader(std::string_view bytes, std::size_t firstLine = 0);
    // Resumes where token stands, so that the tokens from there are the same as in a walk of
    // the whole file.
    TokenReader(std::string_view bytes, const Token& at);

    // The next token; false at the end of the bytes.
    bool next(Token& token);
    // The offset where the next token is looked for.
    std::size_t position() const { return m_pos; }

private:
    void passLineEnd();

    std::string_view m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
    std::size_t m_lineBegin = 0;
    // No "*/" stands from here on: a file of many "/*" without their end is not searched to
    // its end again for each.
    std::size_t m_noCommentEndFrom = std::string_view::npos;
};

// ---- the parts of a token ----------------------------------------------------------------------

// The text without the blanks (IsBlankByte) around it.
std::string_view trimBlanks(std::string_view text);

inline std::string_view tokenText(std::string_view bytes, const Token& t)
{
    return bytes.substr(t.begin, t.end - t.begin);
}
// A statement's key: its text before its "=", without the blanks around it; empty without a
// "=".
std::string_view trimmedKey(std::string_view bytes, const Token& t);
// The value without the blanks around it; for an empty one, its offset is right after the "=".
std::size_t trimmedValueBegin(std::string_view bytes, const Token& t);
std::string_view trimmedValue(std::string_view bytes, const Token& t);
// The value as written, blanks kept: from after the "=" up to the ";" or where the statement
// stops. Only for the check's rule about a statement without its ";" (conflicts::checkValue).
std::string_view rawValue(std::string_view bytes, const Token& t);
// Comparisons of bytes with a text given in lower case, folding the bytes as Windows-1252
// (lower1252) without copying them.
bool equalsFolded(std::string_view text, std::string_view low);
bool startsFolded(std::string_view text, std::string_view low);
// True when t is a statement whose key, folded as Windows-1252, is lowKey.
bool hasKey(std::string_view bytes, const Token& t, std::string_view lowKey);
// A header's name: between "[" and "]" (or the header's end), case kept, without the blanks
// around it.
std::string_view headerName(std::string_view bytes, const Token& t);

// ---- lines around a token ---------------------------------------------------------------------

// The end of the text of the line holding offset: its CR or LF, or the end of the bytes.
std::size_t lineTextEnd(std::string_view bytes, std::size_t offset);
// The line end of the line holding offset: "\r\n", "\r", "\n", or empty for a last line
// without one.
std::string_view lineEndAt(std::string_view bytes, std::size_t offset);
// The line end a line added after the line holding offset takes: that line's own, else the
// nearest one before it, else CR LF.
std::string lineEndFor(std::string_view bytes, std::size_t offset);
// True when the line starting at lineBegin holds nothing but blanks outside begin to end.
bool lineHoldsOnly(std::string_view bytes, std::size_t lineBegin, std::size_t begin, std::size_t end);

// ---- edits ---------------------------------------------------------------------------------------

// Bytes begin to end replaced by text (an insertion when begin == end).
struct ByteEdit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};
// The bytes with the edits made; edits must not overlap (insertions at one offset keep
// their order). Every byte outside them is kept.
std::string applyEdits(std::string_view bytes, std::vector<ByteEdit> edits);

// The span a removal takes for what stands from begin to end (a section from its header up to
// the next one): whole lines where the span starts and ends at lines' starts (the blanks in
// front of its first token included); a span that starts within a line keeps that line's end.
ByteEdit removalOf(std::string_view bytes, std::size_t begin, std::size_t end);

} // namespace platform
