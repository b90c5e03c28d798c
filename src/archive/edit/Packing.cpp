// Packing the new archive and verifying it: see Packing.h.

#include "archive/edit/Packing.h"

#include "archive/ArchiveServices.h"
#include "archive/edit/EditFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

namespace archive::edit {

namespace {

Packing packingFailed(EditStep step, const QString& error, hpi::Status status)
{
    Packing packing;
    packing.step = step;
    packing.error = error;
    packing.status = status;
    return packing;
}

// What the new archive must hold at one place.
struct Expected {
    std::string path;
    bool folder = false;
    std::uint32_t size = 0;
    const std::string* bytes = nullptr; // a file the edit wrote
    bool copied = false;                // a file whose stored data was copied
    bool asStored = false;              // an entry of the old archive, under its stored name
};
// What the new archive must hold at one folded path, in the order it holds them: an archive
// may hold names equal without regard to case, and each is kept in its place.
struct Place {
    std::vector<Expected> entries;
    std::size_t found = 0; // how many of them the packed archive showed so far
};
using Listing = std::map<std::string, Place>;

void expect(Listing& expected, Expected entry)
{
    expected[hpi::foldCase(entry.path)].entries.push_back(std::move(entry));
}

// The folders of a path the edit added that the new archive does not hold already.
void expectFolders(Listing& expected, const std::string& path)
{
    for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        Place& folder = expected[hpi::foldCase(std::string_view(path).substr(0, cut))];
        if (folder.entries.empty())
            folder.entries.push_back({path.substr(0, cut), true});
    }
}

// Empty when the packed archive holds exactly what is expected: its directory (the entries
// of the old archive under their stored names and in their order), the bytes of every file
// the edit wrote, and every copied chunk whole; else what differs first.
QString verifyPacked(const QString& packed, Listing expected, hpi::Status& status)
{
    hpi::Reader back;
    if (const hpi::Result opened = back.open(platform::nativePath(packed).toStdString()); !opened) {
        status = opened.status;
        return QStringLiteral("it cannot be read back (") + libraryText(opened) + QLatin1Char(')');
    }
    std::vector<std::uint8_t> bytes;
    const std::vector<hpi::Entry>& entries = back.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const hpi::Entry& entry = entries[i];
        const QString shown = platform::decode1252(entry.path);
        const auto it = expected.find(hpi::foldCase(entry.path));
        if (it == expected.end() || it->second.found == it->second.entries.size())
            return QStringLiteral("unexpected ") + shown;
        const Expected& want = it->second.entries[it->second.found++];
        if (want.asStored && want.path != entry.path)
            return QStringLiteral("wrong name or place of ") + shown;
        if (want.folder != entry.isFolder || (!want.folder && want.size != entry.size))
            return QStringLiteral("wrong size of ") + shown;
        if (want.bytes) {
            const hpi::Result read = back.extractAt(i, bytes, want.size);
            if (!read || bytes.size() != want.bytes->size() ||
                std::memcmp(bytes.data(), want.bytes->data(), bytes.size()) != 0) {
                status = read ? hpi::Status::BadData : read.status;
                return QStringLiteral("wrong bytes of ") + shown;
            }
        } else if (want.copied) {
            if (const hpi::Result checked = back.checkStoredAt(i); !checked) {
                status = checked.status;
                return libraryText(checked);
            }
        }
    }
    for (const auto& [key, place] : expected)
        if (place.found < place.entries.size())
            return QStringLiteral("missing ") + platform::decode1252(place.entries[place.found].path);
    return {};
}

// The depth of an entry path: how many folders hold it.
std::size_t depthOf(const std::string& path) { return std::size_t(std::count(path.begin(), path.end(), '\\')); }

// Which entries of the old archive the new one holds: every file but those the edit removed,
// and the folders, or with removeEmptyFolders only those that still hold a file.
std::vector<bool> entriesKept(const hpi::Reader& reader, const ArchiveEditContext& context)
{
    const std::vector<hpi::Entry>& entries = reader.entries();
    const std::map<std::string, ArchiveEditContext::Change>& changes = context.changes();
    std::vector<bool> kept(entries.size(), true);
    std::vector<std::size_t> open; // the folders that hold the entry at hand (depth first)
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const hpi::Entry& entry = entries[i];
        const std::size_t depth = depthOf(entry.path);
        if (open.size() > depth)
            open.resize(depth);
        if (entry.isFolder) {
            kept[i] = context.keepsEmptyFolders();
            open.push_back(i);
            continue;
        }
        const std::string folded = hpi::foldCase(entry.path);
        const auto change = changes.find(folded);
        // Of names equal without regard to case, the edit changed the first, the one read.
        if (change != changes.end() && !change->second.bytes && context.fileIndex(folded) == long(i)) {
            kept[i] = false;
            continue;
        }
        for (auto folder = open.rbegin(); folder != open.rend() && !kept[*folder]; ++folder)
            kept[*folder] = true;
    }
    return kept;
}

} // namespace

// The new archive from the old one: every entry in its place under its stored name, each
// unchanged file's stored data copied, the files the edit wrote packed with method, nothing
// written to the work folder.
Packing packWithCopies(const hpi::Reader& reader, const ArchiveEditContext& context, const QString& archive, int method)
{
    probeEditStep(EditStep::Pack, archive);
    hpi::Writer writer;
    Listing expected;
    const std::map<std::string, ArchiveEditContext::Change>& changes = context.changes();
    const std::vector<hpi::Entry>& entries = reader.entries();
    auto cannotPack = [](const hpi::Result& why) {
        return packingFailed(EditStep::Pack,
                             QStringLiteral("it could not be packed again (") + libraryText(why) + QLatin1Char(')'),
                             why.status);
    };
    auto span = [](const std::string& bytes) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    const std::vector<bool> kept = entriesKept(reader, context);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!kept[i])
            continue;
        const hpi::Entry& entry = entries[i];
        const std::string folded = hpi::foldCase(entry.path);
        // Of names equal without regard to case, the edit changed the first, the one read;
        // the others stay as they are stored.
        const auto change =
            !entry.isFolder && context.fileIndex(folded) == long(i) ? changes.find(folded) : changes.end();
        hpi::Result added;
        if (entry.isFolder) {
            added = writer.addAsStored(reader, i);
            expect(expected, {entry.path, true, 0, nullptr, false, true});
        } else if (change != changes.end()) {
            const std::string& bytes = *change->second.bytes;
            added = writer.addAsStored(reader, i, span(bytes));
            expect(expected, {entry.path, false, std::uint32_t(bytes.size()), &bytes, false, true});
        } else {
            added = writer.addAsStored(reader, i);
            expect(expected, {entry.path, false, entry.size, nullptr, true, true});
        }
        if (!added)
            return cannotPack(added);
    }
    for (const auto& [folded, change] : changes) {
        if (context.fileIndex(folded) >= 0 || !change.bytes)
            continue;
        const std::string& bytes = *change.bytes;
        if (const hpi::Result added = writer.addBytes(change.path, span(bytes)); !added)
            return cannotPack(added);
        expectFolders(expected, change.path);
        expect(expected, {change.path, false, std::uint32_t(bytes.size()), &bytes});
    }

    std::string packedPath;
    const hpi::Result packed =
        writer.packAside(platform::nativePath(archive).toStdString(), static_cast<hpi::Method>(method), packedPath);
    if (!packed) {
        // Stored data that does not check out: the archive itself is damaged.
        if (packed.status == hpi::Status::BadData)
            return packingFailed(EditStep::Extract,
                                 QStringLiteral("it could not be read completely (") + libraryText(packed) +
                                     QLatin1Char(')'),
                                 packed.status);
        return cannotPack(packed);
    }
    const QString temp = platform::decodePath(QByteArray::fromStdString(packedPath));
    Staged staged(temp);
    probeEditStep(EditStep::Verify, temp);
    hpi::Status status = hpi::Status::Ok;
    const QString difference = verifyPacked(temp, std::move(expected), status);
    if (!difference.isEmpty())
        return packingFailed(EditStep::Verify,
                             QStringLiteral("it could not be packed again (the packed archive does not read back as "
                                            "it should: ") +
                                 difference + QLatin1Char(')'),
                             status == hpi::Status::Ok ? hpi::Status::BadData : status);
    if (!SetNewArchiveMode(temp, archive))
        return packingFailed(EditStep::Pack,
                             QStringLiteral("it could not be packed again (cannot set the mode of ") + temp +
                                 QLatin1Char(')'),
                             hpi::Status::IoError);
    Packing packing;
    packing.packed = temp;
    staged.placed();
    return packing;
}

namespace {

// Removes the folders under folder that hold no file, deepest first.
void removeEmptyFoldersIn(const QString& folder)
{
    const QFileInfoList subs =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& sub : subs) {
        removeEmptyFoldersIn(sub.filePath());
        QDir().rmdir(sub.filePath()); // fails while anything is left in it
    }
}

} // namespace

// The new archive packed anew from a whole extraction, every file compressed with method.
Packing packAnew(const ArchiveEditContext& context, const QString& archive, int method)
{
    const WorkSubfolder sub;
    if (!sub.made())
        return packingFailed(EditStep::Extract, QStringLiteral("no work folder could be made for it"),
                             hpi::Status::IoError);
    const ArchiveResult extraction = ExtractArchive(archive, sub.path() + QLatin1Char('/'), Reporting::Quiet);
    if (!extraction.complete())
        return packingFailed(EditStep::Extract,
                             QStringLiteral("it could not be extracted completely (") + extraction.errorString +
                                 QLatin1Char(')'),
                             extraction.status);
    platform::FolderIndex index(sub.path());
    for (const auto& [folded, change] : context.changes()) {
        const QString entry = platform::decode1252(change.path);
        const std::optional<platform::FolderIndex::Target> target = index.resolve(entry);
        QString error;
        bool ok = target.has_value();
        if (ok && change.bytes) {
            QDir().mkpath(QFileInfo(target->path).path());
            ok = platform::writeFileInside(sub.path(), target->path, *change.bytes, &error,
                                           platform::Durability::NoFlush);
            index.noteWritten(*target, ok);
        } else if (ok) {
            ok = platform::removeFileInside(sub.path(), target->path, &error);
        }
        if (!ok)
            return packingFailed(EditStep::Edit,
                                 QStringLiteral("its file ") + entry + QStringLiteral(" could not be changed (") +
                                     error + QLatin1Char(')'),
                                 hpi::Status::IoError);
    }
    if (!context.keepsEmptyFolders())
        removeEmptyFoldersIn(sub.path());
    probeEditStep(EditStep::Pack, archive);
    const ArchiveResult packed = PackFolderAside(sub.path(), archive, method, Reporting::Quiet);
    if (packed.packed.isEmpty())
        return packingFailed(packed.unverified ? EditStep::Verify : EditStep::Pack,
                             QStringLiteral("it could not be packed again (") + packed.errorString + QLatin1Char(')'),
                             packed.status);
    Packing packing;
    packing.packed = packed.packed;
    return packing;
}

std::optional<QStringList> namesEqualButForCase(const hpi::Reader& reader)
{
    std::unordered_map<std::string, const hpi::Entry*> first;
    for (const hpi::Entry& entry : reader.entries()) {
        const auto [it, added] = first.try_emplace(hpi::foldCase(entry.path), &entry);
        if (!added && !(entry.isFolder && it->second->isFolder))
            return QStringList{platform::decode1252(it->second->path), platform::decode1252(entry.path)};
    }
    return std::nullopt;
}

} // namespace archive::edit
