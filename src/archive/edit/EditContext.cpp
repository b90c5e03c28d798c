// What an edit sees of the archive (ArchiveEditContext): its files read on demand, the run's
// earlier edits of it, and the changes it makes. It calls the archive library and the text
// helpers only; its check against the game's reading lives in archive/GameReadingCheck.cpp.

#include "archive/edit/EditContext.h"
#include "archive/ArchiveEdit.h"
#include "archive/edit/EditFiles.h"

#include "platform/Text1252.h"

#include <memory>

namespace archive {

namespace edit {

// The entry path as the archive stores it ("\" between components, no leading one), and its
// folded form; nothing when the name cannot stand in an archive.
std::optional<std::string> storedPath(const QString& entryPath)
{
    QString path = entryPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    const std::string bytes = platform::encode1252(path);
    if (!hpi::isSafeEntryPath(bytes) || platform::decode1252(bytes) != path)
        return std::nullopt;
    return bytes;
}

} // namespace edit

using edit::libraryText;
using edit::storedPath;

std::optional<std::string> ArchiveEditContext::foldedPath(const QString& entryPath)
{
    const std::optional<std::string> path = storedPath(entryPath);
    if (!path)
        return std::nullopt;
    return hpi::foldCase(*path);
}

ArchiveEditContext::Index ArchiveEditContext::makeIndex(const hpi::Reader& archive,
                                                        const std::map<std::string, Change>& earlier)
{
    Index index;
    const std::vector<hpi::Entry>& entries = archive.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string folded = hpi::foldCase(entries[i].path);
        if (entries[i].isFolder)
            index.folders.insert(folded);
        else
            index.files.try_emplace(folded, long(i)); // the first of equal names, as the reader finds it
    }
    for (const auto& [folded, change] : earlier) {
        const auto file = index.files.find(folded);
        if (!change.bytes) {
            if (file != index.files.end())
                index.files.erase(file);
        } else if (file != index.files.end()) {
            index.written[std::size_t(file->second)] = &change;
        } else {
            index.files.emplace(folded, long(entries.size() + index.added.size()));
            index.added.push_back(&change);
            for (std::size_t cut = folded.find('\\'); cut != std::string::npos; cut = folded.find('\\', cut + 1))
                index.folders.insert(folded.substr(0, cut));
        }
    }
    return index;
}

bool ArchiveEditContext::noteChange(Index& index, const hpi::Reader& archive, const std::string& folded,
                                    const Change* change)
{
    // An entry of the archive written again: what makeIndex would make of it. Anything else
    // (a file added or removed) may number the added files otherwise.
    const auto file = index.files.find(folded);
    if (!change || !change->bytes || file == index.files.end() || std::size_t(file->second) >= archive.entries().size())
        return false;
    index.written[std::size_t(file->second)] = change;
    return true;
}

ArchiveEditContext::ArchiveEditContext(const hpi::Reader& archive)
    : m_ownIndex(makeIndex(archive))
    , m_index(m_ownIndex)
    , m_archive(archive, m_index)
{
}

ArchiveEditContext::ArchiveEditContext(const hpi::Reader& archive, const Index& index)
    : m_index(index)
    , m_archive(archive, m_index)
{
}

const std::string& ArchiveEditContext::Base::storedPath(std::size_t index) const
{
    const std::size_t entries = m_reader.entries().size();
    return index < entries ? m_reader.entries()[index].path : m_index.added.at(index - entries)->path;
}

hpi::Result ArchiveEditContext::Base::extractAt(std::size_t index, std::vector<std::uint8_t>& out,
                                                std::uint64_t maxSize) const
{
    const std::size_t entries = m_reader.entries().size();
    const Change* change = nullptr;
    if (index >= entries) {
        change = index - entries < m_index.added.size() ? m_index.added[index - entries] : nullptr;
        if (!change)
            return {hpi::Status::NotFound, {}, {}, "no such file"};
    } else if (const auto written = m_index.written.find(index); written != m_index.written.end()) {
        change = written->second;
    }
    if (!change)
        return m_reader.extractAt(index, out, maxSize);
    const std::string& bytes = *change->bytes;
    if (bytes.size() > maxSize)
        return {hpi::Status::TooLarge, {}, change->path, "larger than allowed"};
    out.assign(bytes.begin(), bytes.end());
    return {};
}

long ArchiveEditContext::fileIndex(const std::string& folded) const
{
    const auto it = m_index.files.find(folded);
    return it == m_index.files.end() ? -1 : it->second;
}

bool ArchiveEditContext::find(const QString& entryPath) const
{
    const std::optional<std::string> path = storedPath(entryPath);
    if (!path)
        return false;
    const std::string folded = hpi::foldCase(*path);
    if (const auto it = m_changes.find(folded); it != m_changes.end())
        return it->second.bytes.has_value();
    return fileIndex(folded) >= 0;
}

bool ArchiveEditContext::read(const QString& entryPath, std::string& bytes, QString* error) const
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::optional<std::string> path = storedPath(entryPath);
    const std::string folded = path ? hpi::foldCase(*path) : std::string();
    const auto changed = m_changes.find(folded);
    if (changed != m_changes.end() && changed->second.bytes) {
        bytes = *changed->second.bytes;
        return true;
    }
    const long i = path && changed == m_changes.end() ? fileIndex(folded) : -1;
    if (i < 0)
        return refuse(QStringLiteral("the archive holds no file ") + entryPath);
    std::vector<std::uint8_t> data;
    const hpi::Result extracted = m_archive.extractAt(std::size_t(i), data, ReadLimit);
    if (!extracted)
        return refuse(QStringLiteral("its file ") + entryPath + QStringLiteral(" cannot be read (") +
                      libraryText(extracted) + QLatin1Char(')'));
    bytes.assign(reinterpret_cast<const char*>(data.data()), data.size());
    if (m_readBeforeBytes + data.size() <= KeptReadsLimit && !m_readBefore.count(std::size_t(i))) {
        m_readBeforeBytes += data.size();
        m_readBefore.emplace(std::size_t(i), std::make_shared<const std::vector<std::uint8_t>>(std::move(data)));
    }
    return true;
}

bool ArchiveEditContext::write(const QString& entryPath, std::string_view bytes, QString* error)
{
    const std::optional<std::string> path = storedPath(entryPath);
    const std::string folded = path ? hpi::foldCase(*path) : std::string();
    if (!path || m_index.folders.count(folded)) {
        if (error)
            *error = QStringLiteral("the name ") + entryPath + QStringLiteral(" cannot be used in an archive");
        return false;
    }
    const long i = fileIndex(folded);
    // A file of the archive keeps the name it is stored under.
    Change& change = m_changes[folded];
    change.path = i >= 0 ? m_archive.storedPath(std::size_t(i)) : *path;
    change.bytes = std::string(bytes);
    return true;
}

bool ArchiveEditContext::remove(const QString& entryPath, QString* error)
{
    if (!find(entryPath)) {
        if (error)
            *error = QStringLiteral("cannot remove ") + entryPath;
        return false;
    }
    const std::string folded = hpi::foldCase(*storedPath(entryPath));
    if (fileIndex(folded) < 0) {
        m_changes.erase(folded); // added by the edit: it goes again
        return true;
    }
    Change& change = m_changes[folded];
    change.path = m_archive.storedPath(std::size_t(fileIndex(folded)));
    change.bytes.reset();
    return true;
}

QStringList ArchiveEditContext::files() const
{
    // The archive's files in its order (the first of names equal without regard to case),
    // then those the run's earlier edits added, then those this edit added.
    QStringList names;
    const std::size_t count = m_archive.reader().entries().size() + m_index.added.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = m_archive.storedPath(i);
        const std::string folded = hpi::foldCase(path);
        if (fileIndex(folded) != long(i))
            continue; // a folder, a second of equal names, or a file an earlier edit removed
        const auto changed = m_changes.find(folded);
        if (changed == m_changes.end() || changed->second.bytes)
            names << platform::decode1252(path);
    }
    for (const auto& [folded, change] : m_changes)
        if (change.bytes && fileIndex(folded) < 0)
            names << platform::decode1252(change.path);
    return names;
}

void ArchiveEditContext::replaceWorkCopy(const QString& workPath, std::optional<std::string> bytes)
{
    m_workCopies.append({workPath, std::move(bytes)});
}

} // namespace archive
