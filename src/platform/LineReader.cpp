/*
 * Splits byte buffers into lines where CR LF, a lone CR or a lone LF ends a line, and joins lines
 * back, either with CR LF after each or with the end each line had. LineReader walks a string_view
 * by position without copying it. splitLines and the file readers collect its lines.
 * splitLinesKeepingEnds scans on its own so that it can keep each end. Reading goes through QFile,
 * and writing through writeFileAtomic with the caller's Durability passed on.
 */
#include "platform/LineReader.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace platform {

bool LineReader::next(std::string_view& line)
{
    // Once the position reaches the size there is no line left, so an empty buffer gives none and
    // a buffer ending in an end gives no empty line after it: "a\n" gives "a" only, while "\n\n"
    // gives two empty lines.
    if (m_pos >= m_bytes.size())
        return false;
    const std::size_t start = m_pos;
    std::size_t end = start;
    while (end < m_bytes.size() && m_bytes[end] != '\r' && m_bytes[end] != '\n')
        ++end;
    line = m_bytes.substr(start, end - start);
    m_pos = end;
    // Steps past the end just found, taking CR LF as one end, so "a\r\nb" gives "a" then "b" and
    // not an empty line between them.
    if (m_pos < m_bytes.size()) {
        if (m_bytes[m_pos] == '\r' && m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\n')
            m_pos += 2;
        else
            m_pos += 1;
    }
    return true;
}

bool LineReader::next(std::string& line)
{
    std::string_view view;
    if (!next(view))
        return false;
    // The view is copied into line; when there is no line, line keeps what it held.
    line.assign(view);
    return true;
}

std::vector<std::string> splitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    LineReader reader(bytes);
    std::string_view line;
    while (reader.next(line))
        lines.emplace_back(line);
    return lines;
}

std::optional<std::string_view> lastLine(std::string_view bytes)
{
    // The trailing end is dropped first so that the line before it is the one returned: "x\ny\r\n"
    // gives "y". Bytes that are only an end, such as "\n", give an empty line rather than nothing.
    if (bytes.empty())
        return std::nullopt;
    std::size_t end = bytes.size();
    if (bytes[end - 1] == '\n') {
        --end;
        if (end > 0 && bytes[end - 1] == '\r')
            --end;
    } else if (bytes[end - 1] == '\r') {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && bytes[begin - 1] != '\r' && bytes[begin - 1] != '\n')
        --begin;
    return bytes.substr(begin, end - begin);
}

// A null pointer reads as no bytes and gives no lines.
std::vector<std::string> splitLines(const char* bytes) { return splitLines(std::string_view(bytes ? bytes : "")); }

QList<QByteArray> splitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    LineReader reader(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::string_view line;
    while (reader.next(line))
        lines.push_back(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string result;
    for (const std::string& line : lines) {
        result += line;
        // Every line gets CR LF, the last one included, so splitting the result gives the same
        // lines back.
        result += "\r\n";
    }
    return result;
}

std::vector<TextLine> splitLinesKeepingEnds(std::string_view bytes)
{
    std::vector<TextLine> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t stop = bytes.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            lines.push_back({std::string(bytes.substr(pos)), {}});
            break;
        }
        // CR LF is kept as one two-byte end: "a\rb" gives {"a", "\r"} and {"b", ""}.
        const std::size_t endLength = bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? 2 : 1;
        lines.push_back({std::string(bytes.substr(pos, stop - pos)), std::string(bytes.substr(stop, endLength))});
        pos = stop + endLength;
    }
    return lines;
}

std::string joinLinesKeepingEnds(const std::vector<TextLine>& lines)
{
    std::string result;
    for (const TextLine& line : lines) {
        result += line.text;
        result += line.end;
    }
    return result;
}

QByteArray joinLines(const QList<QByteArray>& lines)
{
    QByteArray result;
    for (const QByteArray& line : lines) {
        result += line;
        result += "\r\n";
    }
    return result;
}

bool readFileBytes(const QString& path, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    // readAll reports no failure itself, so the device's error is checked after it; the reason is
    // written only when error is not null.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* error, Durability durability)
{
    return writeFileAtomic(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), error, durability);
}

bool readLines(const QString& path, std::vector<std::string>& lines, QString* error)
{
    QByteArray bytes;
    // On failure, lines keeps what it held.
    if (!readFileBytes(path, bytes, error))
        return false;
    lines = splitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

bool readLines(const QString& path, QList<QByteArray>& lines, QString* error)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes, error))
        return false;
    lines = splitLines(bytes);
    return true;
}

bool writeLines(const QString& path, const std::vector<std::string>& lines, QString* error, Durability durability)
{
    return writeFileAtomic(path, joinLines(lines), error, durability);
}

bool writeLines(const QString& path, const QList<QByteArray>& lines, QString* error, Durability durability)
{
    return writeFileBytes(path, joinLines(lines), error, durability);
}

} // namespace platform
