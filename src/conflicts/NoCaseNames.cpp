#include "conflicts/NoCaseNames.h"

#include "platform/Text1252.h"

#include <cstdint>

namespace conflicts {

namespace {

// lower1252 of one character; ASCII, nearly all of a name, without the table search.
char16_t folded(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    return platform::lower1252(c);
}

} // namespace

bool NoCaseNames::Key::operator==(const Key& other) const
{
    if (text.size() != other.text.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (folded(text[i].unicode()) != folded(other.text[i].unicode()))
            return false;
    return true;
}

size_t qHash(const NoCaseNames::Key& key, size_t seed)
{
    // FNV-1a over the folded characters.
    std::uint64_t h = 14695981039346656037ull ^ seed;
    for (const QChar c : key.text) {
        h ^= folded(c.unicode());
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 32));
}

} // namespace conflicts
