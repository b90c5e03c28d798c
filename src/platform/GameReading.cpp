#include "platform/GameReading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

constexpr std::uint32_t None = 0xFFFFFFFFu;

// Names have no case in ASCII letters alone, as the game's reader folds them (toupper in the
// C locale): "\xc9" and "\xe9" are two letters to it.
constexpr std::array<unsigned char, 256> Fold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}();

unsigned char fold(char c) { return Fold[static_cast<unsigned char>(c)]; }

std::string foldedText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(fold(c));
    return out;
}

// Between statements.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Around a name or a value.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::uint32_t hashOf(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    for (const char c : text)
        h = (h ^ fold(c)) * 16777619u;
    return h;
}

// The first four bytes of a name, folded, as a number whose order is theirs: names compared
// by it first and by compareFolded where it is equal are in the order of compareFolded.
std::uint32_t orderOf(std::string_view text)
{
    std::uint32_t order = 0;
    for (std::size_t i = 0; i < 4; ++i)
        order = order << 8 | (i < text.size() ? fold(text[i]) : 0u);
    return order;
}

// Names without regard to case, in one order of every reading.
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

class GameReader {
public:
    explicit GameReader(std::string_view bytes)
        : m_bytes(bytes)
        , m_n(bytes.size())
    {
    }

    GameReading read()
    {
        GameReading& r = m_reading;
        r.bytes = m_bytes;
        if (m_n >= GameReading::InOwnText)
            return refuse(0, "a file too large to read");
        // A statement ends at a ";" and a block begins at a "[": room for them all at once, so
        // that growing holds no second copy, within a bound where they stand close together.
        r.statements.reserve(std::min(count(';'), m_n / 16 + 16));
        r.blocks.reserve(std::min(count('[') + 1, m_n / 16 + 16));
        r.blocks.push_back({});
        std::uint32_t open = 0;
        for (;;) {
            if (!skipBlanks())
                return unclosedComment();
            if (m_i >= m_n)
                break;
            const char c = m_bytes[m_i];
            if (c == '[') {
                const std::size_t at = m_i++;
                GameReading::Text name;
                switch (scan(']', '\0', false, name)) {
                case Scan::Found: break;
                case Scan::Unclosed: return unclosedComment();
                default: return refuse(at, "a header without its \"]\"");
                }
                ++m_i;
                if (!skipBlanks())
                    return unclosedComment();
                if (m_i >= m_n || m_bytes[m_i] != '{')
                    return refuse(at, "the header [" + std::string(r.text(name)) + "] without its \"{\"");
                ++m_i;
                r.blocks.push_back({name, open, std::uint32_t(at), 0});
                open = std::uint32_t(r.blocks.size() - 1);
            } else if (open == 0) {
                if (c == '}')
                    return refuse(m_i, "a \"}\" that closes no block");
                if (c == '{')
                    return refuse(m_i, "a \"{\" without a header");
                return refuse(m_i, "a statement outside any block");
            } else if (c == '}') {
                r.blocks[open].end = std::uint32_t(++m_i);
                open = r.blocks[open].parent;
            } else if (c == ';') {
                ++m_i; // nothing
            } else if (c == '=') {
                return refuse(m_i, "a statement without a key");
            } else {
                const std::size_t at = m_i;
                GameReading::Text key, value;
                switch (scan('=', ';', true, key)) {
                case Scan::Found: break;
                case Scan::Unclosed: return unclosedComment();
                default: return refuse(at, "a statement without \"=\"");
                }
                ++m_i;
                switch (scan(';', '\0', false, value)) {
                case Scan::Found: break;
                case Scan::Unclosed: return unclosedComment();
                default: return refuse(at, "a value without its \";\"");
                }
                ++m_i;
                r.statements.push_back({key, value, open, std::uint32_t(at)});
            }
        }
        if (open != 0)
            return refuse(m_n, "the block [" + std::string(r.text(r.blocks[open].name)) + "] is not closed");
        return std::move(m_reading);
    }

private:
    std::size_t count(char c) const
    {
        std::size_t found = 0;
        if (m_n == 0)
            return found;
        const char* const end = m_bytes.data() + m_n;
        for (const char* p = m_bytes.data(); (p = static_cast<const char*>(std::memchr(p, c, std::size_t(end - p))));
             ++p)
            ++found;
        return found;
    }

    enum class Comment { None, Skipped, Unclosed };
    enum class Scan { Found, AtEnd, Refused, Unclosed };

    // The first line end at or after from, or the end: the scan stops at the first CR or LF,
    // so that a comment costs what its own line holds whichever line ends the file has.
    std::size_t lineEnd(std::size_t from) const
    {
        std::size_t i = from;
        while (i < m_n && m_bytes[i] != '\r' && m_bytes[i] != '\n')
            ++i;
        return i;
    }

    // Passes over the comment that starts at i, if one does.
    Comment comment(std::size_t& i) const
    {
        if (m_bytes[i] != '/' || i + 1 >= m_n)
            return Comment::None;
        if (m_bytes[i + 1] == '/') {
            i = lineEnd(i + 2);
            return Comment::Skipped;
        }
        if (m_bytes[i + 1] != '*')
            return Comment::None;
        const char* const base = m_bytes.data();
        for (std::size_t from = i + 2; from < m_n;) {
            const void* star = std::memchr(base + from, '*', m_n - from);
            if (!star)
                break;
            const std::size_t at = std::size_t(static_cast<const char*>(star) - base);
            if (at + 1 < m_n && m_bytes[at + 1] == '/') {
                i = at + 2;
                return Comment::Skipped;
            }
            from = at + 1;
        }
        return Comment::Unclosed;
    }

    // Passes over blanks and comments; false at a comment never closed (m_i on it).
    bool skipBlanks()
    {
        while (m_i < m_n) {
            const char c = m_bytes[m_i];
            if (isBlank(c)) {
                ++m_i;
            } else if (c == '/') {
                switch (comment(m_i)) {
                case Comment::None: return true;
                case Comment::Skipped: break;
                case Comment::Unclosed: return false;
                }
            } else {
                return true;
            }
        }
        return true;
    }

    // The text from m_i to stop, comments left out and trimmed; m_i on stop, or where the
    // scan ended otherwise (on refused, when refusing, or on a comment never closed).
    Scan scan(char stop, char refused, bool refusing, GameReading::Text& text)
    {
        const char* const base = m_bytes.data();
        const std::size_t from = m_i;
        const void* found = std::memchr(base + from, stop, m_n - from);
        const std::size_t to = found ? std::size_t(static_cast<const char*>(found) - base) : m_n;
        if (!std::memchr(base + from, '/', to - from)) {
            // No comment can stand in it.
            if (refusing)
                if (const void* bad = std::memchr(base + from, refused, to - from)) {
                    m_i = std::size_t(static_cast<const char*>(bad) - base);
                    return Scan::Refused;
                }
            m_i = to;
            if (!found)
                return Scan::AtEnd;
            std::size_t b = from, e = to;
            while (b < e && isTrimmed(m_bytes[b]))
                ++b;
            while (e > b && isTrimmed(m_bytes[e - 1]))
                --e;
            text = {std::uint32_t(b), std::uint32_t(e)};
            return Scan::Found;
        }
        std::size_t first = m_n, last = m_n;
        bool inner = false, commentSince = false;
        while (m_i < m_n) {
            const char c = m_bytes[m_i];
            if (c == stop)
                break;
            if (refusing && c == refused)
                return Scan::Refused;
            if (c == '/') {
                const Comment k = comment(m_i);
                if (k == Comment::Unclosed)
                    return Scan::Unclosed;
                if (k == Comment::Skipped) {
                    commentSince = first != m_n;
                    continue;
                }
            }
            if (!isTrimmed(c)) {
                if (first == m_n)
                    first = m_i;
                else if (commentSince)
                    inner = true;
                commentSince = false;
                last = m_i + 1;
            }
            ++m_i;
        }
        if (m_i >= m_n)
            return Scan::AtEnd;
        if (first == m_n) {
            text = {std::uint32_t(m_i), std::uint32_t(m_i)};
        } else if (!inner) {
            text = {std::uint32_t(first), std::uint32_t(last)};
        } else {
            // Without the comments inside it.
            std::string& own = m_reading.ownText;
            const std::size_t begin = own.size();
            for (std::size_t j = first; j < last;) {
                if (comment(j) == Comment::Skipped)
                    continue;
                own += m_bytes[j++];
            }
            if (own.size() >= GameReading::InOwnText)
                return Scan::AtEnd; // no file within the bound has that much
            text = {std::uint32_t(begin) | GameReading::InOwnText, std::uint32_t(own.size()) | GameReading::InOwnText};
        }
        return Scan::Found;
    }

    GameReading unclosedComment() { return refuse(m_i, "a comment \"/*\" that is never closed"); }

    GameReading refuse(std::size_t at, const std::string& why) const
    {
        std::size_t line = 1;
        at = std::min(at, m_n);
        for (std::size_t i = 0; i < at; ++i)
            if (m_bytes[i] == '\n' || (m_bytes[i] == '\r' && (i + 1 >= m_n || m_bytes[i + 1] != '\n')))
                ++line;
        GameReading refused;
        refused.refused = true;
        refused.refusal = "line " + std::to_string(line) + ": " + why;
        return refused;
    }

    std::string_view m_bytes;
    std::size_t m_n;
    std::size_t m_i = 0;
    GameReading m_reading;
};

// A reading as blocks of unique names holding values of unique keys, two blocks of one name
// read one way: each node a block read, its nested blocks sorted by name and its values (the
// last statement of each key) by key, in the order of compareFolded.
class Tree {
public:
    Tree(const GameReading& reading, TwinBlocks twins)
        : m_r(reading)
    {
        nameNodes(twins);
        sortChildren();
    }

    const GameReading& reading() const { return m_r; }
    bool hasTwins() const { return m_twins; }

    std::size_t valueBegin(std::uint32_t node) const { return m_valueAt[node]; }
    std::size_t valueEnd(std::uint32_t node) const { return m_valueAt[node + 1]; }
    // The i-th value of the reading, by key: its statement and the key's hash.
    const GameReading::Statement& statement(std::size_t i) const { return m_r.statements[m_values[i]]; }
    std::uint32_t keyOrder(std::size_t i) const { return m_keyOrders[i]; }
    std::string_view key(std::size_t i) const { return m_r.text(statement(i).key); }
    std::string_view value(std::size_t i) const { return m_r.text(statement(i).value); }

    std::size_t childBegin(std::uint32_t node) const { return m_childAt[node]; }
    std::size_t childEnd(std::uint32_t node) const { return m_childAt[node + 1]; }
    std::uint32_t child(std::size_t i) const { return m_children[i]; }
    std::uint32_t nameOrder(std::uint32_t node) const { return m_nameOrders[node]; }
    std::string_view name(std::uint32_t node) const { return m_r.text(m_r.blocks[m_first[node]].name); }
    std::uint32_t parent(std::uint32_t node) const { return m_parent[node]; }

    // The node at path, or None.
    std::uint32_t find(const std::vector<std::string>& path) const
    {
        std::uint32_t node = 0;
        for (const std::string& name : path) {
            const std::uint32_t h = orderOf(name);
            const auto b = m_children.begin() + std::ptrdiff_t(childBegin(node));
            const auto e = m_children.begin() + std::ptrdiff_t(childEnd(node));
            const auto it = std::lower_bound(b, e, name, [&](std::uint32_t c, const std::string& n) {
                return m_nameOrders[c] != h ? m_nameOrders[c] < h : compareFolded(this->name(c), n) < 0;
            });
            if (it == e || m_nameOrders[*it] != h || compareFolded(this->name(*it), name) != 0)
                return None;
            node = *it;
        }
        return node;
    }

    std::uint32_t node(std::uint32_t block) const { return m_node[block]; }

    // The value of key in node: that of its last statement there; nothing where none is read.
    std::optional<std::string_view> lastValue(std::uint32_t node, std::string_view key) const
    {
        if (node == None)
            return std::nullopt;
        for (std::size_t s = m_r.statements.size(); s-- > 0;) {
            const GameReading::Statement& st = m_r.statements[s];
            if (m_node[st.block] == node && (st.key.end - st.key.begin) == key.size() &&
                compareFolded(m_r.text(st.key), key) == 0)
                return m_r.text(st.value);
        }
        return std::nullopt;
    }

    // Each node's values (the last statement of each key) by key, for valueBegin() on.
    void sortValues();

    // The names of node from the top down, as first written.
    std::vector<std::string> path(std::uint32_t node) const
    {
        std::vector<std::string> names;
        for (; node != 0; node = m_parent[node])
            names.emplace_back(name(node));
        std::reverse(names.begin(), names.end());
        return names;
    }

private:
    void nameNodes(TwinBlocks twins)
    {
        const std::size_t blocks = m_r.blocks.size();
        m_node.assign(blocks, None);
        m_node[0] = 0;
        m_first.push_back(0);
        m_parent.push_back(0);
        m_nameOrders.push_back(0);
        if (blocks == 1)
            return;
        std::vector<std::uint32_t> hashes(blocks);
        for (std::size_t b = 1; b < blocks; ++b)
            hashes[b] = hashOf(m_r.text(m_r.blocks[b].name));
        // Blocks by (parent, name): in the merged reading the parent is a node, otherwise a
        // block as written.
        struct Name {
            std::uint32_t parent;
            std::uint32_t block;
        };
        const auto hash = [&](const Name& n) { return std::size_t(hashes[n.block]) * 31u + n.parent; };
        const auto same = [&](const Name& a, const Name& b) {
            return a.parent == b.parent && hashes[a.block] == hashes[b.block] &&
                   compareFolded(m_r.text(m_r.blocks[a.block].name), m_r.text(m_r.blocks[b.block].name)) == 0;
        };
        std::unordered_map<Name, std::uint32_t, decltype(hash), decltype(same)> seen(blocks, hash, same);
        if (twins == TwinBlocks::Merged) {
            for (std::uint32_t b = 1; b < blocks; ++b) {
                const auto [it, added] = seen.try_emplace(Name{m_node[m_r.blocks[b].parent], b}, 0);
                if (added) {
                    it->second = std::uint32_t(m_first.size());
                    m_first.push_back(b);
                    m_parent.push_back(m_node[m_r.blocks[b].parent]);
                    m_nameOrders.push_back(orderOf(m_r.text(m_r.blocks[b].name)));
                } else {
                    m_twins = true;
                }
                m_node[b] = it->second;
            }
            return;
        }
        for (std::uint32_t b = 1; b < blocks; ++b) {
            const auto [it, added] = seen.try_emplace(Name{m_r.blocks[b].parent, b}, b);
            if (!added) {
                m_twins = true;
                it->second = b;
            }
        }
        // Blocks come after the block that holds them: the parent's node is known.
        for (std::uint32_t b = 1; b < blocks; ++b) {
            const std::uint32_t parent = m_node[m_r.blocks[b].parent];
            if (parent == None || seen.find(Name{m_r.blocks[b].parent, b})->second != b)
                continue;
            m_node[b] = std::uint32_t(m_first.size());
            m_first.push_back(b);
            m_parent.push_back(parent);
            m_nameOrders.push_back(orderOf(m_r.text(m_r.blocks[b].name)));
        }
    }

    void sortChildren()
    {
        const std::uint32_t nodes = std::uint32_t(m_first.size());
        m_childAt.assign(nodes + 1, 0);
        for (std::uint32_t k = 1; k < nodes; ++k)
            ++m_childAt[m_parent[k] + 1];
        for (std::uint32_t k = 0; k < nodes; ++k)
            m_childAt[k + 1] += m_childAt[k];
        m_children.resize(nodes > 0 ? nodes - 1 : 0);
        std::vector<std::size_t> next(m_childAt.begin(), m_childAt.end() - 1);
        for (std::uint32_t k = 1; k < nodes; ++k)
            m_children[next[m_parent[k]]++] = k;
        for (std::uint32_t k = 0; k < nodes; ++k)
            std::sort(m_children.begin() + std::ptrdiff_t(m_childAt[k]),
                      m_children.begin() + std::ptrdiff_t(m_childAt[k + 1]), [&](std::uint32_t a, std::uint32_t b) {
                          if (m_nameOrders[a] != m_nameOrders[b])
                              return m_nameOrders[a] < m_nameOrders[b];
                          return compareFolded(name(a), name(b)) < 0;
                      });
    }

    void sortAllValues()
    {
        struct Entry {
            std::uint64_t order; // node, then the key's hash
            std::uint32_t statement;
        };
        std::vector<Entry> entries;
        entries.reserve(m_r.statements.size());
        for (std::uint32_t s = 0; s < m_r.statements.size(); ++s) {
            const GameReading::Statement& st = m_r.statements[s];
            const std::uint32_t node = m_node[st.block];
            if (node != None)
                entries.push_back({std::uint64_t(node) << 32 | orderOf(m_r.text(st.key)), s});
        }
        const auto keyOf = [&](const Entry& e) { return m_r.text(m_r.statements[e.statement].key); };
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (a.order != b.order)
                return a.order < b.order;
            const int c = compareFolded(keyOf(a), keyOf(b));
            return c != 0 ? c < 0 : a.statement < b.statement;
        });
        // The last statement of each key.
        const std::uint32_t nodes = std::uint32_t(m_first.size());
        m_valueAt.assign(nodes + 1, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].order == entries[i].order &&
                compareFolded(keyOf(entries[i + 1]), keyOf(entries[i])) == 0)
                continue;
            const std::uint32_t node = std::uint32_t(entries[i].order >> 32);
            ++m_valueAt[node + 1];
            m_values.push_back(entries[i].statement);
            m_keyOrders.push_back(std::uint32_t(entries[i].order));
        }
        for (std::uint32_t k = 0; k < nodes; ++k)
            m_valueAt[k + 1] += m_valueAt[k];
    }

    const GameReading& m_r;
    bool m_twins = false;
    std::vector<std::uint32_t> m_node;       // per block as written: its node, or None where it is not read
    std::vector<std::uint32_t> m_first;      // per node: the first block written of it
    std::vector<std::uint32_t> m_parent;     // per node
    std::vector<std::uint32_t> m_nameOrders; // per node
    std::vector<std::size_t> m_childAt;      // per node: where its nested blocks begin in m_children
    std::vector<std::uint32_t> m_children;
    std::vector<std::size_t> m_valueAt; // per node: where its values begin in m_values
    std::vector<std::uint32_t> m_values, m_keyOrders;
};

void Tree::sortValues()
{
    if (m_valueAt.empty())
        sortAllValues();
}

// A value as the box shows it: line ends named, long ones cut short.
std::string shown(std::string_view value)
{
    constexpr std::size_t Longest = 60;
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size() && out.size() <= Longest; ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += "\" + line end + \"";
        } else {
            out += c == '\t' ? ' ' : c;
        }
    }
    if (out.size() > Longest)
        out += "...";
    return out + "\"";
}

std::string shown(const std::optional<std::string_view>& value)
{
    return value ? shown(*value) : std::string("nothing");
}

// "[A][B] key"; a path of many blocks with its middle left out.
std::string where(const std::vector<std::string>& names, std::string_view key)
{
    constexpr std::size_t Ends = 4;
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names.size() > 3 * Ends && i == Ends) {
            out += "[...]";
            i = names.size() - Ends;
        }
        out += "[" + names[i] + "]";
    }
    return out.empty() ? std::string(key) : out + " " + std::string(key);
}

std::vector<std::string> folded(const std::vector<std::string>& path)
{
    std::vector<std::string> out;
    out.reserve(path.size());
    for (const std::string& name : path)
        out.push_back(foldedText(name));
    return out;
}

// A value the edit declares, found in both readings.
struct Target {
    std::uint32_t before = None, after = None; // nodes of its block
    std::string key;
};

// Where two readings of the same blocks differ in their statements: those from from to
// beforeEnd in the one, to afterEnd in the other.
struct Window {
    std::size_t from = 0, beforeEnd = 0, afterEnd = 0;
};

// Past this many statements in a window, the whole readings are compared.
constexpr std::size_t WindowLimit = 8;

// The window where before and after differ, when they hold the same blocks and few of their
// statements differ; nothing otherwise.
std::optional<Window> windowOf(const GameReading& before, const GameReading& after)
{
    if (before.blocks.size() != after.blocks.size())
        return std::nullopt;
    for (std::size_t i = 1; i < before.blocks.size(); ++i)
        if (before.blocks[i].parent != after.blocks[i].parent ||
            before.text(before.blocks[i].name) != after.text(after.blocks[i].name))
            return std::nullopt;
    const auto same = [&](const GameReading::Statement& b, const GameReading::Statement& a) {
        return b.block == a.block && before.text(b.key) == after.text(a.key) &&
               before.text(b.value) == after.text(a.value);
    };
    const std::size_t nb = before.statements.size(), na = after.statements.size();
    std::size_t from = 0;
    while (from < nb && from < na && same(before.statements[from], after.statements[from]))
        ++from;
    std::size_t tail = 0;
    while (from + tail < nb && from + tail < na &&
           same(before.statements[nb - 1 - tail], after.statements[na - 1 - tail]))
        ++tail;
    const Window w{from, nb - tail, na - tail};
    if ((w.beforeEnd - from) + (w.afterEnd - from) > WindowLimit)
        return std::nullopt;
    return w;
}

// The reading after against the reading before and what the edit meant, with two blocks of
// one name read one way. before is nothing where the game refused the file.
class Comparison {
public:
    Comparison(const Tree* before, const Tree& after, const GameEdit& meant)
        : m_before(before)
        , m_after(after)
        , m_meant(meant)
    {
    }

    // With a window, the readings hold the same blocks and the same statements but those in
    // it: only the values of their keys can read otherwise.
    std::optional<std::string> differs(const Window* window)
    {
        std::vector<std::vector<std::string>> added;
        for (const std::vector<std::string>& block : m_meant.added)
            added.push_back(folded(block));
        for (const GameValue& m : m_meant.values) {
            Target t{m_before ? m_before->find(m.path) : None, m_after.find(m.path), m.key};
            const std::optional<std::string_view> now = valueOf(m_after, t.after, m.key);
            const std::optional<std::string_view> was =
                m_before ? valueOf(*m_before, t.before, m.key) : std::optional<std::string_view>();
            if (!now || *now != m.value)
                return where(m.path, m.key) + " would read " + shown(now) + " (before: " + shown(was) + "), not " +
                       shown(std::string_view(m.value));
            if (was && std::find(added.begin(), added.end(), folded(m.path)) != added.end())
                return where(m.path, m.key) + " would read " + shown(*now) + " in place of " + shown(*was) +
                       ": the block added would be one with the block of its name that the game reads already";
            m_targets.push_back(std::move(t));
        }
        if (!m_before)
            return std::nullopt;
        if (window)
            return windowDiffers(*window);
        takenOut();
        return walk();
    }

private:
    static std::optional<std::string_view> valueOf(const Tree& tree, std::uint32_t node, std::string_view key)
    {
        return tree.lastValue(node, key);
    }

    // The blocks (before) taken out, as the game reads them: those wholly inside the bytes
    // taken out; the outer ones of them, apart and in order, hold the rest.
    void takenOut()
    {
        const GameReading& r = m_before->reading();
        for (std::size_t b = 1; b < r.blocks.size(); ++b) { // in the order of their headers
            const GameReading::Block& block = r.blocks[b];
            if ((m_removed.empty() || block.header >= m_removed.back().end) &&
                std::any_of(m_meant.removed.begin(), m_meant.removed.end(),
                            [&](const GameSpan& cut) { return cut.header <= block.header && block.end <= cut.end; }))
                m_removed.push_back({block.header, block.end});
        }
    }

    bool inRemoved(std::size_t at) const
    {
        const auto it = std::upper_bound(m_removed.begin(), m_removed.end(), at,
                                         [](std::size_t a, const GameSpan& s) { return a < s.header; });
        return it != m_removed.begin() && at < std::prev(it)->end;
    }

    bool isMeant(std::uint32_t before, std::uint32_t after, std::string_view key) const
    {
        return std::any_of(m_targets.begin(), m_targets.end(), [&](const Target& t) {
            return ((t.after != None && t.after == after) || (t.before != None && t.before == before)) &&
                   compareFolded(t.key, key) == 0;
        });
    }

    std::string whereIn(std::uint32_t before, std::uint32_t after, std::string_view key) const
    {
        return where(after != None ? m_after.path(after) : m_before->path(before), key);
    }

    std::optional<std::string> windowDiffers(const Window& window) const
    {
        const GameReading& b = m_before->reading();
        const GameReading& a = m_after.reading();
        std::vector<std::pair<std::uint32_t, std::string_view>> seen;
        const auto differs = [&](const GameReading& r, std::size_t from, std::size_t to) -> std::optional<std::string> {
            for (std::size_t s = from; s < to; ++s) {
                const std::uint32_t node = m_after.node(r.statements[s].block); // the same in both
                const std::string_view key = r.text(r.statements[s].key);
                if (node == None || isMeant(node, node, key) ||
                    std::any_of(seen.begin(), seen.end(),
                                [&](const auto& k) { return k.first == node && compareFolded(k.second, key) == 0; }))
                    continue;
                seen.emplace_back(node, key);
                const std::optional<std::string_view> was = m_before->lastValue(node, key);
                const std::optional<std::string_view> now = m_after.lastValue(node, key);
                if (was == now)
                    continue;
                if (!now)
                    return where(m_before->path(node), key) + " would no longer be read (before: " + shown(*was) + ")";
                return where(m_after.path(node), key) + " would read " + shown(*now) + " (before: " + shown(was) + ")";
            }
            return std::nullopt;
        };
        if (std::optional<std::string> found = differs(b, window.from, window.beforeEnd))
            return found;
        return differs(a, window.from, window.afterEnd);
    }

    // Every value under both roots, nested blocks paired by name, one pair at a time.
    std::optional<std::string> walk() const
    {
        struct Pair {
            std::uint32_t before, after;
        };
        std::vector<Pair> todo{{0, 0}}, nested;
        const Tree& old = *m_before;
        const Tree& now = m_after;
        while (!todo.empty()) {
            const Pair p = todo.back();
            todo.pop_back();
            std::size_t i = p.before == None ? 0 : old.valueBegin(p.before);
            const std::size_t ie = p.before == None ? 0 : old.valueEnd(p.before);
            std::size_t j = p.after == None ? 0 : now.valueBegin(p.after);
            const std::size_t je = p.after == None ? 0 : now.valueEnd(p.after);
            while (i < ie || j < je) {
                int c = i == ie ? 1 : j == je ? -1 : 0;
                if (c == 0)
                    c = old.keyOrder(i) != now.keyOrder(j) ? (old.keyOrder(i) < now.keyOrder(j) ? -1 : 1)
                                                           : compareFolded(old.key(i), now.key(j));
                if (c < 0) {
                    const std::string_view key = old.key(i);
                    if (!isMeant(p.before, p.after, key) && !inRemoved(old.statement(i).at))
                        return whereIn(p.before, p.after, key) +
                               " would no longer be read (before: " + shown(old.value(i)) + ")";
                    ++i;
                } else if (c > 0) {
                    const std::string_view key = now.key(j);
                    if (!isMeant(p.before, p.after, key))
                        return whereIn(p.before, p.after, key) + " would read " + shown(now.value(j)) +
                               " (before: nothing)";
                    ++j;
                } else {
                    const std::string_view key = now.key(j);
                    if (!isMeant(p.before, p.after, key)) {
                        if (inRemoved(old.statement(i).at))
                            // Its block goes: nothing is to be read in its place.
                            return whereIn(p.before, p.after, key) + " would read " + shown(now.value(j)) +
                                   " (before: " + shown(old.value(i)) + ", of the block taken out)";
                        if (old.value(i) != now.value(j))
                            return whereIn(p.before, p.after, key) + " would read " + shown(now.value(j)) +
                                   " (before: " + shown(old.value(i)) + ")";
                    }
                    ++i;
                    ++j;
                }
            }
            // The nested blocks, by name; the first of them walked first.
            nested.clear();
            std::size_t k = p.before == None ? 0 : old.childBegin(p.before);
            const std::size_t ke = p.before == None ? 0 : old.childEnd(p.before);
            std::size_t l = p.after == None ? 0 : now.childBegin(p.after);
            const std::size_t le = p.after == None ? 0 : now.childEnd(p.after);
            while (k < ke || l < le) {
                int c = k == ke ? 1 : l == le ? -1 : 0;
                if (c == 0) {
                    const std::uint32_t a = old.child(k), b = now.child(l);
                    c = old.nameOrder(a) != now.nameOrder(b) ? (old.nameOrder(a) < now.nameOrder(b) ? -1 : 1)
                                                             : compareFolded(old.name(a), now.name(b));
                }
                if (c < 0)
                    nested.push_back({old.child(k++), None});
                else if (c > 0)
                    nested.push_back({None, now.child(l++)});
                else
                    nested.push_back({old.child(k++), now.child(l++)});
            }
            todo.insert(todo.end(), nested.rbegin(), nested.rend());
        }
        return std::nullopt;
    }

    const Tree* m_before;
    const Tree& m_after;
    const GameEdit& m_meant;
    std::vector<Target> m_targets;
    std::vector<GameSpan> m_removed; // apart and in order
};

} // namespace

std::optional<std::string> GameReading::value(const std::vector<std::string>& path, std::string_view key,
                                              TwinBlocks twins) const
{
    if (refused)
        return std::nullopt;
    const Tree tree(*this, twins);
    const std::optional<std::string_view> found = tree.lastValue(tree.find(path), key);
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::vector<GameReading::Read> GameReading::values(TwinBlocks twins) const
{
    std::vector<Read> out;
    if (refused)
        return out;
    Tree tree(*this, twins);
    tree.sortValues();
    std::vector<std::uint32_t> todo{0};
    while (!todo.empty()) {
        const std::uint32_t node = todo.back();
        todo.pop_back();
        const std::vector<std::string> path = folded(tree.path(node));
        for (std::size_t i = tree.valueBegin(node); i < tree.valueEnd(node); ++i)
            out.push_back({path, foldedText(tree.key(i)), std::string(tree.value(i))});
        for (std::size_t k = tree.childBegin(node); k < tree.childEnd(node); ++k)
            todo.push_back(tree.child(k));
    }
    return out;
}

GameReading ReadAsTheGame(std::string_view bytes) { return GameReader(bytes).read(); }

std::optional<std::string> GameReadsOtherwise(const GameReading& before, const GameReading& after,
                                              const GameEdit& meant)
{
    if (after.refused)
        return "the game would refuse the file (" + after.refusal + ")";
    // An edit that leaves the blocks as they were and changes a few statements can change the
    // values of their keys alone; any other is compared whole.
    std::optional<Window> window;
    if (!before.refused && meant.added.empty() && meant.removed.empty())
        window = windowOf(before, after);
    const auto compare = [&](TwinBlocks twins, bool& hasTwins) {
        std::optional<Tree> old;
        if (!before.refused)
            old.emplace(before, twins);
        Tree now(after, twins);
        hasTwins = now.hasTwins() || (old && old->hasTwins());
        if (old && !window) {
            old->sortValues();
            now.sortValues();
        }
        return Comparison(old ? &*old : nullptr, now, meant).differs(window ? &*window : nullptr);
    };
    bool hasTwins = false;
    if (std::optional<std::string> found = compare(TwinBlocks::Merged, hasTwins))
        return found;
    if (!hasTwins)
        return std::nullopt;
    // The game's reader keeps the later of two blocks of one name alone.
    if (std::optional<std::string> found = compare(TwinBlocks::Later, hasTwins))
        return *found + ", where of two blocks of one name the later is read alone";
    return std::nullopt;
}

} // namespace platform
