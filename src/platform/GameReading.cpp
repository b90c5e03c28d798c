#include "platform/GameReading.h"

#include "platform/Text1252.h"

#include <algorithm>
#include <set>

namespace platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string trimmed(std::string text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

class GameReader {
public:
    explicit GameReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    GameReading read()
    {
        std::vector<std::size_t> open{0};
        std::vector<std::size_t> openSpans; // index in m_reading.spans of each open block
        const std::size_t n = m_bytes.size();
        for (;;) {
            skipSpace();
            if (m_i >= n)
                break;
            const char c = m_bytes[m_i];
            if (c == '[') {
                const std::size_t at = m_i++;
                std::string name;
                if (!textTo(']', nullptr, name))
                    return refuse(at, "a header without its \"]\"");
                ++m_i;
                skipSpace();
                if (m_i >= n || m_bytes[m_i] != '{')
                    return refuse(at, "the header [" + trimmed(name) + "] without its \"{\"");
                ++m_i;
                if (open.size() > MaxGameDepth)
                    return refuse(at, "blocks nested deeper than " + std::to_string(MaxGameDepth));
                name = trimmed(std::move(name));
                std::string folded = lower1252(name);
                const std::size_t parent = open.back();
                auto found = m_reading.blocks[parent].blocks.find(folded);
                if (found == m_reading.blocks[parent].blocks.end()) {
                    found = m_reading.blocks[parent].blocks.emplace(std::move(folded), m_reading.blocks.size()).first;
                    m_reading.blocks.push_back(GameBlock{std::move(name), {}, {}});
                }
                open.push_back(found->second);
                openSpans.push_back(m_reading.spans.size());
                m_reading.spans.push_back({at, 0});
            } else if (c == '}') {
                if (open.size() == 1)
                    return refuse(m_i, "a \"}\" that closes no block");
                open.pop_back();
                ++m_i;
                m_reading.spans[openSpans.back()].end = m_i;
                openSpans.pop_back();
            } else if (c == '{') {
                return refuse(m_i, "a \"{\" without a header");
            } else if (c == ';') {
                ++m_i; // an empty statement
            } else {
                const std::size_t at = m_i;
                std::string key, value;
                if (!textTo('=', "[]{};", key))
                    return refuse(at, "a statement without \"=\"");
                ++m_i;
                if (!textTo(';', nullptr, value))
                    return refuse(at, "a value without its \";\"");
                ++m_i;
                key = trimmed(std::move(key));
                if (key.empty())
                    return refuse(at, "a statement without a key");
                GameBlock::Value& v = m_reading.blocks[open.back()].values[lower1252(key)];
                v.key = std::move(key);
                v.value = trimmed(std::move(value));
                v.at = at;
            }
        }
        if (open.size() > 1)
            return refuse(n, "the block [" + m_reading.blocks[open.back()].name + "] is not closed");
        return std::move(m_reading);
    }

private:
    // Passes over a comment that starts at m_i; false when none does.
    bool skipComment()
    {
        if (m_bytes[m_i] != '/' || m_i + 1 >= m_bytes.size())
            return false;
        if (m_bytes[m_i + 1] == '/') {
            const std::size_t end = m_bytes.find_first_of("\r\n", m_i + 2);
            m_i = end == std::string_view::npos ? m_bytes.size() : end;
            return true;
        }
        if (m_bytes[m_i + 1] == '*') {
            const std::size_t end = m_bytes.find("*/", m_i + 2);
            m_i = end == std::string_view::npos ? m_bytes.size() : end + 2;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_i < m_bytes.size()) {
            if (isSpace(m_bytes[m_i]))
                ++m_i;
            else if (!skipComment())
                return;
        }
    }

    // The text from m_i up to stop, comments left out; m_i on stop. False at the end of the
    // bytes or at one of the bytes of refused first.
    bool textTo(char stop, const char* refused, std::string& text)
    {
        const std::string_view bad = refused ? std::string_view(refused) : std::string_view();
        while (m_i < m_bytes.size()) {
            const char c = m_bytes[m_i];
            if (c == stop)
                return true;
            if (bad.find(c) != std::string_view::npos)
                return false;
            if (!skipComment())
                text += m_bytes[m_i++];
        }
        return false;
    }

    GameReading refuse(std::size_t at, const std::string& why)
    {
        std::size_t line = 1;
        at = std::min(at, m_bytes.size());
        for (std::size_t i = 0; i < at; ++i)
            if (m_bytes[i] == '\n' || (m_bytes[i] == '\r' && (i + 1 >= m_bytes.size() || m_bytes[i + 1] != '\n')))
                ++line;
        GameReading refused;
        refused.refused = true;
        refused.refusal = "line " + std::to_string(line) + ": " + why;
        return refused;
    }

    std::string_view m_bytes;
    std::size_t m_i = 0;
    GameReading m_reading;
};

std::vector<std::string> folded(const std::vector<std::string>& path)
{
    std::vector<std::string> out;
    out.reserve(path.size());
    for (const std::string& name : path)
        out.push_back(lower1252(name));
    return out;
}

// A value as the box shows it: line ends named, long ones cut short.
std::string shown(const std::string& value)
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

std::string where(const std::vector<std::string>& names, const std::string& key)
{
    std::string out;
    for (const std::string& name : names)
        out += "[" + name + "]";
    return out.empty() ? key : out + " " + key;
}

struct Walk {
    const GameReading& before;
    const GameReading& after;
    const std::set<std::pair<std::vector<std::string>, std::string>>& meant;
    // The blocks (before) taken out whole: [header, end), apart and in order.
    const std::vector<GameReading::Span>& removed;

    bool inRemoved(std::size_t at) const
    {
        const auto it = std::upper_bound(removed.begin(), removed.end(), at,
                                         [](std::size_t a, const GameReading::Span& s) { return a < s.header; });
        return it != removed.begin() && at < std::prev(it)->end;
    }

    // The first value under the blocks b (before) and a (after) at path that reads otherwise.
    std::optional<std::string> differs(std::optional<std::size_t> b, std::optional<std::size_t> a,
                                       std::vector<std::string>& path, std::vector<std::string>& names) const
    {
        static const GameBlock none;
        const GameBlock& old = b ? before.blocks[*b] : none;
        const GameBlock& now = a ? after.blocks[*a] : none;
        for (const auto& [key, was] : old.values) {
            if (meant.count({path, key}))
                continue;
            const auto it = now.values.find(key);
            if (inRemoved(was.at)) {
                // Its block goes: nothing is to be read in its place.
                if (it != now.values.end())
                    return where(names, was.key) + " would read " + shown(it->second.value) +
                           " (before: " + shown(was.value) + ", of the block taken out)";
                continue;
            }
            if (it == now.values.end())
                return where(names, was.key) + " would no longer be read (before: " + shown(was.value) + ")";
            if (it->second.value != was.value)
                return where(names, was.key) + " would read " + shown(it->second.value) +
                       " (before: " + shown(was.value) + ")";
        }
        for (const auto& [key, is] : now.values)
            if (!meant.count({path, key}) && !old.values.count(key))
                return where(names, is.key) + " would read " + shown(is.value) + " (before: nothing)";
        std::set<std::string> children;
        for (const auto& [name, index] : old.blocks)
            children.insert(name);
        for (const auto& [name, index] : now.blocks)
            children.insert(name);
        for (const std::string& child : children) {
            const auto ob = old.blocks.find(child);
            const auto nb = now.blocks.find(child);
            std::optional<std::size_t> ob2, nb2;
            if (ob != old.blocks.end())
                ob2 = ob->second;
            if (nb != now.blocks.end())
                nb2 = nb->second;
            path.push_back(child);
            names.push_back(nb2 ? after.blocks[*nb2].name : before.blocks[*ob2].name);
            std::optional<std::string> found = differs(ob2, nb2, path, names);
            path.pop_back();
            names.pop_back();
            if (found)
                return found;
        }
        return std::nullopt;
    }
};

} // namespace

const std::string* GameReading::value(const std::vector<std::string>& path, std::string_view key) const
{
    std::size_t at = 0;
    for (const std::string& name : path) {
        const auto it = blocks[at].blocks.find(lower1252(name));
        if (it == blocks[at].blocks.end())
            return nullptr;
        at = it->second;
    }
    const auto it = blocks[at].values.find(lower1252(key));
    return it == blocks[at].values.end() ? nullptr : &it->second.value;
}

GameReading ReadAsTheGame(std::string_view bytes) { return GameReader(bytes).read(); }

std::optional<std::string> GameReadsOtherwise(const GameReading& before, const GameReading& after,
                                              const GameEdit& meant)
{
    if (after.refused)
        return "the game would refuse the file (" + after.refusal + ")";
    std::set<std::vector<std::string>> added;
    for (const std::vector<std::string>& block : meant.added)
        added.insert(folded(block));
    std::set<std::pair<std::vector<std::string>, std::string>> targets;
    for (const GameValue& m : meant.values) {
        const std::string* now = after.value(m.path, m.key);
        const std::string* was = before.refused ? nullptr : before.value(m.path, m.key);
        if (!now || *now != m.value)
            return where(m.path, m.key) + " would read " + (now ? shown(*now) : std::string("nothing")) +
                   " (before: " + (was ? shown(*was) : std::string("nothing")) + "), not " + shown(m.value);
        std::vector<std::string> path = folded(m.path);
        if (was && added.count(path))
            return where(m.path, m.key) + " would read " + shown(*now) + " in place of " + shown(*was) +
                   ": the block added would be one with the block of its name that the game reads already";
        targets.insert({std::move(path), lower1252(m.key)});
    }
    // The blocks taken out, as the game reads them: those wholly inside the bytes taken out.
    // The outer ones of them, apart and in order, hold the rest.
    std::vector<GameReading::Span> removed;
    if (!before.refused)
        for (const GameReading::Span& block : before.spans) // in the order of their headers
            if ((removed.empty() || block.header >= removed.back().end) &&
                std::any_of(meant.removed.begin(), meant.removed.end(), [&](const GameReading::Span& cut) {
                    return cut.header <= block.header && block.end <= cut.end;
                }))
                removed.push_back(block);
    // The walk goes as deep as the blocks nest, which the reading bounds.
    std::vector<std::string> path, names;
    return Walk{before, after, targets, removed}.differs(before.refused ? std::nullopt : std::optional<std::size_t>(0),
                                                         std::optional<std::size_t>(0), path, names);
}

} // namespace platform
