#pragma once
// Small helpers of the conflict tests: files as the extraction leaves them in the work
// folder.
#include "conflicts/BuildMenuLocator.h"
#include "platform/LineReader.h"

#include <string>
#include <vector>

namespace conflict_tests {

inline std::vector<std::string> lines(const std::string& text) { return platform::splitLines(text); }

// A unit file as the extraction tags it.
inline std::string taggedUnit(const std::string& body, const std::string& archive)
{
    return body + "\r\n\t// Varnholt data (not part of the unit file)\r\n\tSourceUFO=" + archive + ";\r\n";
}

// A weapon file as the extraction tags it.
inline std::string taggedWeapon(const std::string& body, const std::string& archive)
{
    return "// Varnholt data (not part of the unit file)\r\nSourceUFO=" + archive + ";\r\n" + body;
}

// A build-menu file as the extraction normalises it: the archive name, then the lines
// that hold no brace and are neither empty nor "//" comments once their leading TABs,
// blanks and NULs are gone.
inline std::vector<std::string> normalisedMenu(const std::vector<std::string>& raw, const std::string& archive)
{
    std::vector<std::string> out{archive};
    for (const std::string& line : raw) {
        if (line.find_first_of("{}") != std::string::npos)
            continue;
        const std::string_view rest = conflicts::BuildMenuLocator::stripLead(line);
        if (rest.empty() || rest.starts_with("//"))
            continue;
        out.emplace_back(rest);
    }
    return out;
}

} // namespace conflict_tests
