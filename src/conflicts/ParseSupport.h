#pragma once
// Shared pieces of the three parsers of the conflict check: the value of a statement as the
// check reads it, the notes a parser leaves in the debug log, the work-folder listings, and the test of the
// archive name that a tag line gives (the tag lines: files/TaggedFiles.h).
#include "platform/DefinitionTokens.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace conflicts {

// Remarks about a file that was read as data although it broke a rule (a key skipped, a
// value clamped). Kept per file and sent to the debug log by the phase that read it.
class ParseNotes {
public:
    // Only the first few notes of a file are kept: a broken file can have a note per line.
    static constexpr int MaxNotes = 20;

    void add(std::size_t lineIndex, const std::string& text);
    const std::vector<std::string>& lines() const { return m_lines; }
    int dropped() const { return m_dropped; }
    bool empty() const { return m_lines.empty(); }

private:
    std::vector<std::string> m_lines;
    int m_dropped = 0;
};

// The value of a statement of a definition file as the check reads it: up to its ";", without
// the blanks around it. A statement without its ";" that runs to its line's end (or to a
// comment there) first loses its last character, which the reading takes for the missing
// ";"; a statement stopped by a brace keeps its whole value.
std::string_view checkValue(std::string_view bytes, const platform::Token& statement);
// Notes a keyed statement whose value is empty because its line ends right after the "=".
void noteEmptyByLineEnd(std::string_view bytes, const platform::Token& statement, ParseNotes* notes);

// A digest line "Key=Value;": its key and its value. Nothing for a line without a "=" or
// a ";" or with an empty key; a ";" before the "=" skips the line with a note.
struct DigestLine {
    std::string_view key;
    std::string_view value;
};
std::optional<DigestLine> readDigestLine(std::string_view line, std::size_t lineIndex, ParseNotes* notes);

// Whole-number values read from a file: rounded (halves to even) and brought into the
// field's range; *clamped tells whether the value had to be brought in.
int clampRounded(double value, int low, int high, bool* clamped);
float clampToFloat(double value, bool* clamped);

// True when name (bytes as written in a tag) is a bare name of an archive file in the game
// folder TADir. Only then may a fix edit an archive through the record it names.
bool isGameFolderArchive(std::string_view name);

} // namespace conflicts
