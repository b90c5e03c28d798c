#pragma once
// Names and texts with a number in them, for tests: "<prefix><n><suffix>". Built by
// appending, because a literal added in front of a temporary string makes g++ 12 warn
// (-Wrestrict, wrongly) in optimised builds.

#include <string>
#include <string_view>

inline std::string numbered(std::string_view prefix, long long n, std::string_view suffix = {})
{
    std::string text(prefix);
    text += std::to_string(n);
    text += suffix;
    return text;
}
