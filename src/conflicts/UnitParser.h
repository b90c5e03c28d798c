#pragma once
// Unit files of the work folder: the tagged files that the extraction wrote (the unit
// file followed by the program's two tag lines) and the short digest that the first
// check turns each of them into. Values are bytes as in the file (Windows-1252).
#include <string>
#include <string_view>
#include <vector>

#include "conflicts/ParseSupport.h"

namespace conflicts {

// The values of one unit file.
struct UnitValues {
    std::string SourceUFO; // from the tag line only; empty when the file has no tag
    std::string UnitName;
    std::string Name;
    std::string Description;
    std::string Side;
    std::string Weapon1;
    std::string Weapon2;
    std::string Weapon3;
    std::string SelfDestructAs;
    std::string ExplodeAs;
    float UnitNumber = 0.0f;

    bool operator==(const UnitValues&) const = default;
};

// The unit file's own statements are read for the keys (platform/DefinitionTokens.h),
// wherever they stand, each key matched whole: UnitName and Name from their first statement,
// every other key from its last; the unit number from every "UnitNumber" statement, the last
// one winning, where the unit-number fix rewrites it. The archive comes from the last line,
// and only when the two lines before the end are the tag the extraction wrote; those lines
// are not searched.
UnitValues ParseUnitFile(std::string_view bytes, ParseNotes* notes = nullptr);

// The digest's lines (without line ends).
std::vector<std::string> UnitDigest(const UnitValues& values);
UnitValues ReadUnitDigest(const std::vector<std::string>& lines, ParseNotes* notes = nullptr);

// A unit number as the digest writes it: the shortest decimal text that reads back as
// the same 32-bit float, never in exponent form ("12345678", "12.5").
std::string UnitNumberText(float number);
// The digest's unit-number line, also written by the unit-number fix.
std::string UnitNumberLine(float number);

} // namespace conflicts
