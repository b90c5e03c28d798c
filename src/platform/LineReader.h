#pragma once
// The one line reader of game files: a line ends at CR LF, CR or LF; a last line without
// an end counts; an empty file has no lines. Lines are bytes and are written back with
// CR LF.

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Walks the lines of a buffer without copying it; the buffer must outlive the reader.
class LineReader {
public:
    explicit LineReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    // The next line without its end; false when there is none left.
    bool next(std::string_view& line);
    bool next(std::string& line);
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

std::vector<std::string> splitLines(std::string_view bytes);
// The last line of the bytes, without its end; nothing for bytes without a line.
std::optional<std::string_view> lastLine(std::string_view bytes);
std::vector<std::string> splitLines(const char* bytes);
QList<QByteArray> splitLines(const QByteArray& bytes);

// The lines of a buffer with the end each had ("\r\n", "\r", "\n", or none for a last
// line without one): a rewrite that changes one line gives every other line back as it was.
struct TextLine {
    std::string text;
    std::string end;
};
std::vector<TextLine> splitLinesKeepingEnds(std::string_view bytes);
std::string joinLinesKeepingEnds(const std::vector<TextLine>& lines);

// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string>& lines);
QByteArray joinLines(const QList<QByteArray>& lines);

// Reads a whole file into lines. False with a reason when it cannot be read.
bool readLines(const QString& path, std::vector<std::string>& lines, QString* error = nullptr);
bool readLines(const QString& path, QList<QByteArray>& lines, QString* error = nullptr);
// Writes the lines, each followed by CR LF, replacing the file through the atomic writer.
// False with a reason when it cannot be written completely; the old file then stays.
bool writeLines(const QString& path, const std::vector<std::string>& lines, QString* error = nullptr,
                Durability durability = Durability::Flush);
bool writeLines(const QString& path, const QList<QByteArray>& lines, QString* error = nullptr,
                Durability durability = Durability::Flush);

// Whole files as bytes, for callers that read or write them in one piece.
bool readFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);
bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    Durability durability = Durability::Flush);

} // namespace platform
