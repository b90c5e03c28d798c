#pragma once
// Shared pieces of the three parsers of the conflict check: key positions on a line, the
// notes a parser leaves in the debug log, the work-folder listings, and the test of the
// archive name that a tag line gives (the tag lines: files/TaggedFiles.h).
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

// Where the value of a key line lies. The value runs from after the first "=" to before
// the first ";"; without a ";" it is the rest of the line less its last character.
struct KeyValue {
    enum class Problem { None, NoEquals, SemicolonFirst };
    Problem problem = Problem::None;
    bool emptyByLineEnd = false;  // no ";" and the line ends with its "=": read as empty
    std::size_t equals = 0;       // index of the first "="
    std::size_t start = 0;        // index of the value's first character
    std::size_t length = 0;       // the text value's length
    std::size_t numberLength = 0; // the number text's length (the ";" or the last character kept)
};
KeyValue findKeyValue(std::string_view line);

// The text value, and the text a number is read from, of a found key line.
std::string_view valueText(std::string_view line, const KeyValue& kv);
std::string_view numberText(std::string_view line, const KeyValue& kv);

// The note for a key line that is read as data.
std::string keyProblemNote(const KeyValue& kv);

// Finds the value of a key line and notes what was odd about it; nothing when the line
// has no "=" or its key is skipped.
std::optional<KeyValue> readKeyLine(std::string_view low, std::size_t lineIndex, ParseNotes* notes);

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
