#pragma once
// Small helpers of the conflict tests: files as the extraction leaves them in the work
// folder.
#include "files/TaggedFiles.h"
#include "platform/LineReader.h"

#include <optional>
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

// A build-menu file as the extraction tags it for the work folder (the production tagger).
inline std::string normalisedMenu(const std::string& raw, const std::string& archive)
{
    return files::TaggedDownloadBytes(raw, archive).value_or(std::string());
}

} // namespace conflict_tests
