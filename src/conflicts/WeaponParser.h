#pragma once
// Weapon files of the work folder: the tagged files that the extraction wrote (a comment
// line, the "SourceUFO=" line, then the archive's file) and the short digest that the
// first check turns each of them into. Values are bytes as in the file (Windows-1252).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conflicts/ParseSupport.h"
#include "platform/DefinitionTokens.h"

#include <optional>

namespace conflicts {

struct WeaponSection {
    std::string Section; // between the brackets, case kept
    std::int16_t ID = 0;
    std::string Name;

    bool operator==(const WeaponSection&) const = default;
};

struct WeaponFileValues {
    std::string SourceUFO; // from the tag line only; empty when the file has no tag
    std::vector<WeaponSection> sections;

    bool operator==(const WeaponFileValues&) const = default;
};

// True for the name of a header (platform::headerName) that opens a weapon's damage block
// rather than a weapon: "DAMAGE", whatever its case.
bool isDamageSection(std::string_view name);

// Where the weapons of a weapon file stand, on the tokens of the one reader of definition
// files (platform/DefinitionTokens.h). Every header that is no damage block starts a
// section, wherever it stands (also after the "}" that closes the section before it). Its
// ID is its first statement whose key is "id" (any case) on the section's own level, not
// inside a nested block such as [DAMAGE]; its name its first statement whose key is "name"
// (any case). The parser reads them there; the weapon-ID fix rewrites the ID there and every
// later ID statement of that level, which an engine that takes the last one reads.
struct WeaponSectionSpot {
    std::string_view Section; // between the brackets, case kept, without blanks around it
    platform::Token header;
    std::optional<platform::Token> id;
    std::vector<platform::Token> laterIds; // the other ID statements of the own level, in file order
    std::optional<platform::Token> name;
    std::size_t end = 0; // where the next section's header begins, or the end of the bytes
};

// The sections of a weapon file, one at a time and in file order, from line firstLine on;
// only the section in hand is held, whatever the number of sections. notes receives the key
// statements that stand before the first section. bytes must outlive the walk.
class WeaponSections {
public:
    explicit WeaponSections(std::string_view bytes, std::size_t firstLine = 0, ParseNotes* notes = nullptr);
    // The next section, once its end is known; false after the last.
    bool next(WeaponSectionSpot& spot);

private:
    std::string_view m_bytes;
    platform::TokenReader m_reader;
    ParseNotes* m_notes;
    std::optional<WeaponSectionSpot> m_open; // the section being read
    int m_depth = 0;
    bool m_opened = false;        // the open section's own block has begun
    bool m_nestedPending = false; // the next "{" opens a nested block
    bool m_notedStray = false;
};

// The sections of a tagged weapon file (its first two lines are the tag).
WeaponFileValues ParseWeaponFile(std::string_view bytes, ParseNotes* notes = nullptr);

std::vector<std::string> WeaponDigest(const WeaponFileValues& values);
WeaponFileValues ReadWeaponDigest(const std::vector<std::string>& lines, ParseNotes* notes = nullptr);

// The digest's ID line, also written by the weapon-ID fix.
std::string WeaponIDLine(std::int16_t id);

} // namespace conflicts
