/*
 * Walks the bytes of a definition file once and turns them into header, brace, statement and
 * comment tokens; each token carries its byte offsets and the line it starts on. Other helpers
 * slice a token's key, value or header name, and rebuild a file from byte edits. TokenReader keeps
 * a position, a line count and that line's start. Every line end it passes goes through
 * passLineEnd, so CR LF counts as one line. The slicing helpers use only a token's offsets, so
 * they must be given the same bytes the token was read from. removalOf and lineEndFor compute
 * spans and line ends that applyEdits then splices in.
 */
#include "platform/DefinitionTokens.h"

#include "platform/Text1252.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes that stop a statement's scan: ";", the braces, the line ends and "/" (which
// stops it only as the start of a comment).
constexpr std::array<bool, 256> statementStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {';', '{', '}', '\r', '\n', '/'})
        stops[c] = true;
    return stops;
}();

// A "/" as the last byte is no comment, so a statement scan goes on past it instead of stopping.
bool commentAt(std::string_view bytes, std::size_t i)
{
    return bytes[i] == '/' && i + 1 < bytes.size() && (bytes[i + 1] == '/' || bytes[i + 1] == '*');
}

} // namespace

// Skips whole lines through passLineEnd, so line numbers stay counted. If the bytes hold fewer
// lines than firstLine, the position lands at the end and next gives nothing.
TokenReader::TokenReader(std::string_view bytes, std::size_t firstLine)
    : m_bytes(bytes)
{
    while (m_line < firstLine && m_pos < m_bytes.size()) {
        const std::size_t stop = m_bytes.find_first_of("\r\n", m_pos);
        if (stop == std::string_view::npos) {
            m_pos = m_bytes.size();
            break;
        }
        m_pos = stop;
        passLineEnd();
    }
}

TokenReader::TokenReader(std::string_view bytes, const Token& at)
    : m_bytes(bytes)
    , m_pos(at.begin)
    , m_line(at.line)
    , m_lineBegin(at.lineBegin)
{
}

void TokenReader::passLineEnd()
{
    // CR LF is one line end; a lone CR or a lone LF is one each. m_lineBegin then points at the
    // byte after it.
    if (m_bytes[m_pos] == '\r' && m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\n')
        m_pos += 2;
    else
        m_pos += 1;
    ++m_line;
    m_lineBegin = m_pos;
}

bool TokenReader::next(Token& t)
{
    const std::size_t size = m_bytes.size();
    while (m_pos < size) {
        const char c = m_bytes[m_pos];
        if (isLineEnd(c)) {
            passLineEnd();
            continue;
        }
        if (IsBlankByte(c)) {
            ++m_pos;
            continue;
        }
        t = Token{};
        t.begin = m_pos;
        t.line = m_line;
        t.lineBegin = m_lineBegin;
        if (c == '{' || c == '}') {
            t.kind = c == '{' ? Token::Kind::Open : Token::Kind::Close;
            t.end = ++m_pos;
            return true;
        }
        if (commentAt(m_bytes, m_pos)) {
            t.kind = Token::Kind::Comment;
            if (m_bytes[m_pos + 1] == '*' && m_pos + 2 < m_noCommentEndFrom) {
                const std::size_t close = m_bytes.find("*/", m_pos + 2);
                if (close == std::string_view::npos)
                    m_noCommentEndFrom = m_pos + 2;
                if (close != std::string_view::npos) {
                    t.closed = true;
                    t.end = close + 2;
                    // Count the line ends it passes over.
                    for (std::size_t i = m_pos; i < t.end;) {
                        if (isLineEnd(m_bytes[i])) {
                            m_pos = i;
                            passLineEnd();
                            i = m_pos;
                        } else {
                            ++i;
                        }
                    }
                    m_pos = t.end;
                    return true;
                }
            }
            // A "//", or a "/*" without its end: the rest of the line. Its end is looked for only
            // here, where the comment takes it, so that a line of many short comments is read
            // in one pass.
            t.closed = m_bytes[m_pos + 1] == '/';
            t.end = m_pos = lineTextEnd(m_bytes, m_pos);
            return true;
        }
        if (c == '[') {
            t.kind = Token::Kind::Header;
            std::size_t i = m_pos + 1;
            while (i < size && m_bytes[i] != ']' && !isLineEnd(m_bytes[i]) &&
                   !(m_bytes[i] == '/' && i + 1 < size && m_bytes[i + 1] == '/'))
                ++i;
            if (i < size && m_bytes[i] == ']') {
                t.closed = true;
                t.end = i + 1;
            } else {
                // An unclosed header keeps at least its "[". For "[UNIT  // x" the token is
                // "[UNIT".
                while (i > m_pos + 1 && IsBlankByte(m_bytes[i - 1]))
                    --i;
                t.end = i;
            }
            m_pos = t.end;
            return true;
        }
        // A statement.
        t.kind = Token::Kind::Statement;
        std::size_t i = m_pos;
        // A statement always takes at least its first byte, since that byte is neither a blank, a
        // brace, a line end nor a comment start. A lone ";" is thus a closed statement without a
        // key, and next always moves forward.
        while (i < size) {
            const char b = m_bytes[i];
            if (statementStops[static_cast<unsigned char>(b)]) {
                if (b != '/' || commentAt(m_bytes, i))
                    break;
            } else if (b == '=' && t.equals == Token::npos) {
                t.equals = i;
            }
            ++i;
        }
        if (i < size && m_bytes[i] == ';') {
            t.closed = true;
            t.end = i + 1;
        } else {
            t.end = i;
            // Stopped by a brace, the statement is not toLineEnd. Stopped at the end of the bytes,
            // a line end or a comment, it is.
            t.toLineEnd = i >= size || (m_bytes[i] != '{' && m_bytes[i] != '}');
        }
        m_pos = t.end;
        return true;
    }
    return false;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlankByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

// Without a "=", the value is taken to begin at the token's end.
std::size_t rawValueBegin(const Token& t) { return t.isKeyed() ? t.equals + 1 : t.end; }

} // namespace

std::string_view trimmedKey(std::string_view bytes, const Token& t)
{
    if (!t.isKeyed())
        return {};
    return trimBlanks(bytes.substr(t.begin, t.equals - t.begin));
}

std::string_view rawValue(std::string_view bytes, const Token& t)
{
    if (!t.isKeyed())
        return {};
    // The ";" of a closed statement is not part of its value. For "a = 5 ;" (begin 0, "=" at 2,
    // end 7) the raw value is " 5 ".
    const std::size_t end = t.closed ? t.end - 1 : t.end;
    return bytes.substr(t.equals + 1, end - t.equals - 1);
}

std::size_t trimmedValueBegin(std::string_view bytes, const Token& t)
{
    const std::string_view value = rawValue(bytes, t);
    std::size_t i = 0;
    while (i < value.size() && IsBlankByte(value[i]))
        ++i;
    // A blank or empty value gives the offset right after the "=", which is where an inserted
    // value would go. A token without a "=" gives its end.
    return i == value.size() ? rawValueBegin(t) : rawValueBegin(t) + i;
}

std::string_view trimmedValue(std::string_view bytes, const Token& t) { return trimBlanks(rawValue(bytes, t)); }

namespace {

// The caller has checked that text holds at least low's bytes. Only the text side is folded, so
// low must already be lower case.
bool foldedAt(std::string_view text, std::size_t at, std::string_view low)
{
    for (std::size_t i = 0; i < low.size(); ++i)
        if (lower1252(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(low[i]))
            return false;
    return true;
}

} // namespace

bool equalsFolded(std::string_view text, std::string_view low)
{
    return text.size() == low.size() && foldedAt(text, 0, low);
}

bool startsFolded(std::string_view text, std::string_view low)
{
    return text.size() >= low.size() && foldedAt(text, 0, low);
}

bool hasKey(std::string_view bytes, const Token& t, std::string_view lowKey)
{
    // An empty key never matches, not even an empty lowKey.
    const std::string_view key = trimmedKey(bytes, t);
    return !key.empty() && equalsFolded(key, lowKey);
}

std::string_view headerName(std::string_view bytes, const Token& t)
{
    const std::size_t end = t.closed ? t.end - 1 : t.end;
    return trimBlanks(bytes.substr(t.begin + 1, end - t.begin - 1));
}

std::size_t lineTextEnd(std::string_view bytes, std::size_t offset)
{
    const std::size_t stop = bytes.find_first_of("\r\n", offset);
    return stop == std::string_view::npos ? bytes.size() : stop;
}

std::string_view lineEndAt(std::string_view bytes, std::size_t offset)
{
    const std::size_t stop = lineTextEnd(bytes, offset);
    if (stop >= bytes.size())
        return {};
    const std::size_t length = bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? 2 : 1;
    return bytes.substr(stop, length);
}

std::string lineEndFor(std::string_view bytes, std::size_t offset)
{
    const std::string_view own = lineEndAt(bytes, offset);
    if (!own.empty())
        return std::string(own);
    // If the line holding offset is the last one and has no line end, the nearest line end before
    // it is copied. For an LF that follows a CR, the search steps back to the CR so that "\r\n" is
    // copied whole.
    const std::size_t before = bytes.substr(0, offset).find_last_of("\r\n");
    if (before != std::string_view::npos)
        return std::string(
            lineEndAt(bytes, bytes[before] == '\n' && before > 0 && bytes[before - 1] == '\r' ? before - 1 : before));
    return "\r\n";
}

bool lineHoldsOnly(std::string_view bytes, std::size_t lineBegin, std::size_t begin, std::size_t end)
{
    const std::size_t stop = lineTextEnd(bytes, lineBegin);
    for (std::size_t i = lineBegin; i < stop; ++i) {
        if (i >= begin && i < end)
            continue;
        if (!IsBlankByte(bytes[i]))
            return false;
    }
    return true;
}

std::string applyEdits(std::string_view bytes, std::vector<ByteEdit> edits)
{
    // A stable sort by begin keeps insertions at the same offset in the order they were given.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const ByteEdit& a, const ByteEdit& b) { return a.begin < b.begin; });
    std::size_t grown = 0;
    for (const ByteEdit& e : edits)
        grown += e.text.size();
    std::string out;
    // Removed bytes only shrink the output, so the input size plus all new text is an upper bound
    // for the reserve.
    out.reserve(bytes.size() + grown);
    std::size_t at = 0;
    for (const ByteEdit& e : edits) {
        out.append(bytes.substr(at, e.begin - at));
        out += e.text;
        // For an insertion, begin equals end, so the bytes after it are copied by the next edit or
        // by the final append.
        at = std::max(at, e.end);
    }
    // The min keeps an edit whose end is past the bytes from making substr throw.
    out.append(bytes.substr(std::min(at, bytes.size())));
    return out;
}

namespace {

// The start of the line holding offset.
std::size_t lineStartOf(std::string_view bytes, std::size_t offset)
{
    while (offset > 0 && !isLineEnd(bytes[offset - 1]))
        --offset;
    return offset;
}

// True when nothing but blanks stands between the start of its line and offset.
bool startsItsLine(std::string_view bytes, std::size_t offset)
{
    for (std::size_t i = offset; i > 0 && !isLineEnd(bytes[i - 1]); --i)
        if (!IsBlankByte(bytes[i - 1]))
            return false;
    return true;
}

} // namespace

ByteEdit removalOf(std::string_view bytes, std::size_t begin, std::size_t end)
{
    const bool endAtFileEnd = end >= bytes.size();
    const bool endsAtLineStart = endAtFileEnd || startsItsLine(bytes, end);
    // When the span ends at a line's start, its leading blanks stay on that next line. Stopping at
    // the line's start leaves them for the section that follows.
    const std::size_t stop = endAtFileEnd ? bytes.size() : endsAtLineStart ? lineStartOf(bytes, end) : end;
    if (startsItsLine(bytes, begin))
        return {lineStartOf(bytes, begin), stop, {}};
    if (!endsAtLineStart)
        return {begin, stop, {}};
    // The span starts within a line and runs to a line's start or the file's end: the blanks
    // in front of it go with it, the line keeps its end.
    std::size_t from = begin;
    while (from > 0 && IsBlankByte(bytes[from - 1]))
        --from;
    const std::size_t firstLineStop = lineTextEnd(bytes, begin);
    // The first line has no line end before stop (the span runs to the end of the bytes). In that
    // case there is no line end to keep, and the edit only removes.
    if (firstLineStop >= stop)
        return {from, stop, {}};
    return {from, stop, std::string(lineEndAt(bytes, begin))};
}

} // namespace platform
