#include "archive/ArchiveEdit.h"

#include "archive/ArchiveServices.h"
#include "archive/GameReadingCheck.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/AtomicFile.h"
#include "platform/ExchangeFiles.h"
#include "platform/FileNames.h"
#include "platform/FolderLock.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ProgressWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <future>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace archive {

namespace {

EditStepProbe s_probe;
WorkCopyWarnings* s_gathering = nullptr; // the outermost that lives

const QString CR = QStringLiteral("\r");

// The work folder as a box names it.
QString workFolderShown() { return QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir)); }

// The work subfolder of one edit; removed with everything in it when the edit ends.
class WorkSubfolder {
public:
    WorkSubfolder()
        : m_name(files::MakeTempSubfolder())
    {
    }
    ~WorkSubfolder()
    {
        if (m_name.isEmpty())
            return;
        files::PurgeDir(gamedata::TempDir + m_name + QLatin1Char('/'), QStringLiteral("*.*"));
        QDir().rmdir(gamedata::TempDir + m_name);
    }
    WorkSubfolder(const WorkSubfolder&) = delete;
    WorkSubfolder& operator=(const WorkSubfolder&) = delete;

    bool made() const { return !m_name.isEmpty(); }
    QString path() const { return gamedata::TempDir + m_name; }

private:
    QString m_name;
};

// Removes a staged file unless it was put in place.
class Staged {
public:
    explicit Staged(QString path = {})
        : m_path(std::move(path))
    {
    }
    ~Staged() { platform::discardStaged(m_path); }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    const QString& path() const { return m_path; }
    void set(QString path)
    {
        platform::discardStaged(m_path);
        m_path = std::move(path);
    }
    void placed() { m_path.clear(); }

private:
    QString m_path;
};

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(platform::nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's index is told of the removal (platform/PathResolver.h).
bool removeFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    platform::OwnFolderChange change(info.path());
    if (::unlink(platform::nativePath(path).constData()) == 0) {
        change.after(QString(), info.fileName());
        return true;
    }
    *error =
        QStringLiteral("cannot remove ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Which file a path names: a new archive goes only in place of the file that was read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st {};
    if (::lstat(platform::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool isTheFile(const std::optional<FileIdentity>& found, const FileIdentity& file)
{
    return found && found->device == file.device && found->inode == file.inode;
}

// True when the folder holds an entry of exactly this name (its bytes, not its letters
// without regard to case): on a file system that ignores case, a name finds the file also
// after another program renamed it to another case. The folder is listed afresh, since its
// index follows only the program's own changes.
bool folderHoldsName(const QString& folder, const QByteArray& name)
{
    DIR* const dir = ::opendir(platform::nativePath(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool holdsExactName(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray bytes = platform::nativePath(path);
    return folderHoldsName(info.path(), bytes.mid(bytes.lastIndexOf('/') + 1));
}

// The archive is still the file that was read, under the name it was read by.
bool stillTheFileRead(const QString& archive, const FileIdentity& read)
{
    return isTheFile(identityOf(archive), read) && holdsExactName(archive);
}

// Removes a file of ours that the edit no longer needs, while its name still holds the file
// that was kept there (another is left to the next start's clean-up). When the last name of
// a large file goes, the system frees its storage, which takes a tenth of a second and more
// for 256 MiB on a disk; it does so only once the last descriptor of the file is closed, so
// one is held across the removal and closed on a thread of its own: nobody waits for it.
void removeWithoutWaiting(const QString& path, const FileIdentity& kept)
{
    const int fd = ::open(platform::nativePath(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !isTheFile(FileIdentity{st.st_dev, st.st_ino}, kept)) {
        if (fd >= 0)
            ::close(fd);
        windows::DebugLog(QStringLiteral("left for the next start's clean-up: ") + path);
        return;
    }
    QString error;
    if (!removeFile(path, &error))
        windows::DebugLog(error);
    if (st.st_nlink > 1) { // another name keeps the storage
        ::close(fd);
        return;
    }
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

} // namespace

WorkCopyWarnings::WorkCopyWarnings(Gathers gathers)
    : m_gathers(gathers)
{
    if (!s_gathering)
        s_gathering = this;
}

WorkCopyWarnings::~WorkCopyWarnings()
{
    if (s_gathering == this)
        s_gathering = nullptr;
}

bool WorkCopyWarnings::changed(const QString& archiveName) const
{
    const QString key = platform::lower1252(archiveName);
    return std::any_of(m_changed.begin(), m_changed.end(),
                       [&](const QString& name) { return platform::lower1252(name) == key; });
}

bool WorkCopyWarnings::gatherWorkFolderChange(const QString& whatStands)
{
    if (!files::WorkFolderChanges::gather(whatStands))
        return false;
    EditRunWatch::stopAll();
    return true;
}

// An archive put in place: the boxes of a command that gathers say what it changed.
void NoteArchiveChanged(const QString& archiveName)
{
    GameReadingRefusals::noteArchiveChanged(archiveName);
    if (s_gathering && !s_gathering->changed(archiveName))
        s_gathering->m_changed << archiveName;
}

// An edit of a run that stopped short of done: gathered when a gatherer of everything lives.
bool GatherStoppedEdit(const QString& archiveName, const QString& why)
{
    if (!s_gathering || s_gathering->m_gathers != WorkCopyWarnings::Gathers::Everything)
        return false;
    const QPair<QString, QString> stopped(archiveName, why);
    if (!s_gathering->m_stopped.contains(stopped))
        s_gathering->m_stopped << stopped;
    return true;
}

std::optional<QString> ArchiveInGameFolder(const QString& name, QString& reason, platform::FolderIndex* gameFolder)
{
    if (!platform::isSafeName(name)) {
        reason = QStringLiteral("its name is not the name of a file in the game folder");
        return std::nullopt;
    }
    const QString folder = platform::withoutTrailingSeparator(gamedata::TADir);
    std::optional<QString> found;
    if (gameFolder) {
        found = gameFolder->existingInside(name);
    } else if (const std::optional<QString> entry = platform::findNoCase(folder, name)) {
        found = folder + QLatin1Char('/') + *entry;
    }
    struct stat st {};
    if (!found || ::lstat(platform::nativePath(*found).constData(), &st) != 0) {
        reason = QStringLiteral("it is not in the game folder");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file (a link or a folder is never rewritten)");
        return std::nullopt;
    }
    return found;
}

// ---- the context ------------------------------------------------------------------------------

namespace {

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

// The library's account of a failure, with its Windows-1252 names shown as they are.
QString libraryText(const hpi::Result& result) { return platform::decode1252(result.message()); }

} // namespace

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

// ---- packing the new archive --------------------------------------------------------------------

namespace {

struct Packing {
    QString packed; // the new archive beside the old one, read back and checked
    EditStep step = EditStep::Pack;
    QString error;
    hpi::Status status = hpi::Status::Ok;
};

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

} // namespace

// ---- what a stopped edit leaves ----------------------------------------------------------------------

namespace {

// The same file, or two files of the same bytes.
bool sameContents(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    if (::stat(platform::nativePath(a).constData(), &sa) != 0 ||
        ::stat(platform::nativePath(b).constData(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QFile fa, fb;
    const int da = ::open(platform::nativePath(a).constData(), O_RDONLY | O_CLOEXEC);
    const int db = ::open(platform::nativePath(b).constData(), O_RDONLY | O_CLOEXEC);
    const bool opened = da >= 0 && db >= 0 && fa.open(da, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) &&
                        fb.open(db, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) {
        if (da >= 0 && !fa.isOpen())
            ::close(da);
        if (db >= 0 && !fb.isOpen())
            ::close(db);
        return false;
    }
    constexpr qint64 Piece = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(Piece);
        if (pa.isEmpty() || pa != fb.read(Piece))
            return false;
    }
    return fb.atEnd();
}

// The first two entries whose paths are equal without regard to case, unless both are
// folders (a repack puts their files into one folder); nothing when there are none.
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

} // namespace

void CleanUpAfterStoppedEdits(const QString& gameFolder)
{
    const QString folder = platform::withoutTrailingSeparator(gameFolder);
    // Every edit holds the game folder locked while it runs: while another process holds it,
    // its temporary files may be those of a living edit, and nothing is touched.
    const platform::FolderLock lock(folder);
    if (!lock.held()) {
        windows::DebugLog(QStringLiteral("temporary files in the game folder left alone: ") +
                          (lock.state() == platform::FolderLock::State::HeldElsewhere
                               ? QStringLiteral("another running instance holds it")
                               : lock.error()));
        return;
    }
    // Names that are not UTF-8 too: a pack beside such an archive takes its name's bytes.
    const QStringList names = platform::listFolder(folder, QString());
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = platform::nativePath(path);
        if (!hpi::isPackTemporaryName(native.mid(native.lastIndexOf('/') + 1).toStdString()) &&
            !platform::isAtomicTemporaryName(name))
            continue;
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // An earlier backup kept while an edit ran: when its ".bak" is the archive itself, the
        // edit stopped before the new archive was in place, and the earlier backup goes back.
        const std::optional<QString> target = platform::atomicTemporaryTarget(name);
        if (target && target->endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) && target->size() > 4) {
            const QString backup = folder + QLatin1Char('/') + *target;
            const QString archive = backup.chopped(4);
            if (isRegularFile(archive) && sameContents(backup, archive)) {
                if (::rename(native.constData(), platform::nativePath(backup).constData()) == 0) {
                    platform::flushFolder(folder);
                    windows::DebugLog(QStringLiteral("put back the backup a stopped edit had replaced: ") + *target);
                } else {
                    windows::DebugLog(QStringLiteral("cannot put back the backup a stopped edit had replaced: ") +
                                      name);
                }
                continue;
            }
        }
        if (::unlink(native.constData()) == 0)
            windows::DebugLog(QStringLiteral("removed the temporary file a stopped run left: ") + name);
        else
            windows::DebugLog(QStringLiteral("cannot remove the temporary file ") + name);
    }
}

// ---- the transaction ------------------------------------------------------------------------------

void setEditStepProbe(EditStepProbe probe) { s_probe = std::move(probe); }

void probeEditStep(EditStep step, const QString& path)
{
    if (s_probe)
        s_probe(step, path);
}

namespace {

EditRunWatch* s_watches = nullptr; // the innermost that lives

} // namespace

namespace {

// A run's edits of one archive, gathered to be written once (EditRun).
struct Gathered {
    QString name; // as the run's first edit of it named it
    QString path; // the archive in the game folder
    FileIdentity fileRead;
    hpi::Reader reader; // the archive as it was before the run's first edit of it
    std::map<std::string, ArchiveEditContext::Change> changes; // what the edits changed, all told
    std::unique_ptr<ArchiveEditContext::Index> index;          // of reader with changes, for the next edit
    bool keepEmptyFolders = true;
    bool backup = false;
    int method = 1;
    int edits = 0;
    // The work files the run's edits of it wrote or removed, as they were before the first of
    // them (nothing: there was none), to go back to should its write fail; lost when one could
    // not be kept.
    std::map<QString, std::optional<std::string>> workBefore;
    bool workBeforeLost = false;
    bool workBack = false; // its write failed, and its work files are back as they were
};

} // namespace

// What the outermost EditRun holds: the edits it gathered, archive by archive in the order of
// their first edits; and of each archive it wrote, the file it put under the archive's name
// and the ".bak" made before the run's first edit of it.
class EditRunState {
public:
    struct Written {
        FileIdentity archive;
        FileIdentity backup;
    };
    std::map<QString, Written> written; // by the archive's path
    std::vector<std::unique_ptr<Gathered>> gathered;
    bool failed = false;          // an archive's edits could not be written
    QStringList unwritten;        // those archives
    bool workBack = true;         // and the work files of each are back as they were before the run
    bool reloaded = false;        // the run's edits were reloaded once
    QStringList workFilesChanged; // by the run's edits since its last reload
    // The bytes of the work files kept as they were before the run (Gathered::workBefore).
    static constexpr std::size_t WorkBeforeLimit = 64u << 20;
    std::size_t workBeforeBytes = 0;

    Gathered* find(const QString& path)
    {
        for (const std::unique_ptr<Gathered>& g : gathered)
            if (g->path == path)
                return g.get();
        return nullptr;
    }
    std::unique_ptr<Gathered> take(const Gathered* g)
    {
        const auto it = std::find_if(gathered.begin(), gathered.end(),
                                     [g](const std::unique_ptr<Gathered>& p) { return p.get() == g; });
        std::unique_ptr<Gathered> taken = std::move(*it);
        gathered.erase(it);
        return taken;
    }
    // The context of a gathered archive's one write: its changes as the run's edits left them.
    static void adopt(ArchiveEditContext& context, std::map<std::string, ArchiveEditContext::Change> changes,
                      bool keepEmptyFolders)
    {
        context.m_changes = std::move(changes);
        context.m_keepEmptyFolders = keepEmptyFolders;
    }
    // Writes a gathered archive in one transaction; false when it could not be.
    static bool write(Gathered& g);
};

namespace {

EditRunState* s_run = nullptr;

// Keeps a work file of a gathered archive as it is before the run's first edit of it changes
// it, within the run's limit.
void keepWorkBefore(Gathered& g, const QString& path)
{
    if (g.workBeforeLost || g.workBefore.count(path))
        return;
    std::string bytes;
    struct stat st {};
    if (files::ReadWorkFile(path, bytes)) {
        if (s_run->workBeforeBytes + bytes.size() > EditRunState::WorkBeforeLimit) {
            windows::DebugLog(QStringLiteral("work file not kept as it was before the run, too much is kept: ") + path);
            g.workBeforeLost = true;
            return;
        }
        s_run->workBeforeBytes += bytes.size();
        g.workBefore.emplace(path, std::move(bytes));
    } else if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) {
        g.workBefore.emplace(path, std::nullopt);
    } else {
        g.workBeforeLost = true; // there, but not a file of the program's own that can be read
    }
}

// A gathered archive whose write failed: its work files go back to what they were before the
// run's first edit of it, and the run's next reload reads them again. False when one cannot.
bool restoreWorkBefore(Gathered& g)
{
    probeEditStep(EditStep::WorkCopies, gamedata::TempDir);
    bool back = !g.workBeforeLost;
    for (const auto& [path, bytes] : g.workBefore) {
        s_run->workFilesChanged << path;
        if (bytes) {
            // One that cannot be written is held as it was, which every read then gives.
            if (!files::RewriteWorkFile(path, *bytes) && !files::HoldWorkFile(path, *bytes))
                back = false;
        } else if (!files::RemoveWorkFile(path)) {
            back = false;
        }
    }
    windows::DebugLog(QStringLiteral("work files of ") + g.name +
                      (back ? QStringLiteral(" are back as they were before the run")
                            : QStringLiteral(" could not all be put back as they were before the run")));
    return back;
}

// What stands where once the transaction stops short of done. Each step notes what it
// leaves; the box is made from this alone (Standing::account), so that it says what is so.
struct Standing {
    EditStep step = EditStep::Extract;
    QString reason; // what failed
    hpi::Status status = hpi::Status::Ok;

    // The archive's name: the file found there (nothing changed), or the new archive, when the
    // file found there as it went in was not the file read and could not be put back.
    bool newArchiveStands = false;
    QString putBackError;     // why it could not be put back
    QString otherKept;        // where that file is kept
    bool otherIsRead = false; // it is the file read (under another case of its name)
    QString keepError;        // why it could not be given a lasting name (it stays where it went)

    // The ".bak", when backups are on.
    enum class Backup {
        AsBefore,          // as it was before the edit, or untouched
        MadeForEditLeft,   // the backup made for this edit could not be removed
        EarlierNotPutBack, // the earlier backup could not be put back
        HoldsFileRead,     // the backup made for this edit, which holds the archive as it was read
    };
    Backup backup = Backup::AsBefore;
    QString backupName;
    QString backupError;
    bool backupHoldsArchive = false; // EarlierNotPutBack: the ".bak" is the archive as it is
    QString earlierKept;             // EarlierNotPutBack: where the earlier backup is kept, if anywhere
    QString earlierKeepError;        // why it could not be given a lasting name (it stays where it was)

    QString title() const
    {
        return newArchiveStands ? QStringLiteral("Archive replaced, another file kept")
                                : QStringLiteral("Archive not changed");
    }
    // What failed, and what stands where: the box's text after its headline.
    QString details() const;
    QString account(const QString& name) const;
};

QString Standing::details() const
{
    if (!newArchiveStands) {
        QString text = reason;
        switch (backup) {
        case Backup::AsBefore:
        case Backup::HoldsFileRead: break;
        case Backup::MadeForEditLeft:
            text += QStringLiteral("; its backup ") + backupName +
                    QStringLiteral(", made for this edit, could not be removed (") + backupError + QLatin1Char(')');
            break;
        case Backup::EarlierNotPutBack:
            // Said as it is found: something outside the program may have moved either.
            text += QStringLiteral("; its backup ") + backupName +
                    (backupHoldsArchive ? QStringLiteral(" now holds the archive as it is")
                                        : QStringLiteral(" was changed meanwhile by another program")) +
                    QStringLiteral(", and the earlier backup could not be put back (") + backupError +
                    (earlierKept.isEmpty() ? QStringLiteral(") and is no longer there")
                                           : QStringLiteral("): it is kept as ") + earlierKept);
            if (!earlierKept.isEmpty() && !earlierKeepError.isEmpty())
                text += QStringLiteral(" (it could not be given a lasting name: ") + earlierKeepError +
                        QStringLiteral("; the next start of Varnholt may remove it)");
            break;
        }
        return text;
    }
    QString text = QStringLiteral("another program renamed, moved or replaced the archive while it was being changed, "
                                  "and that file") +
                   (otherIsRead ? QStringLiteral(" (the archive as it was read)") : QString()) +
                   QStringLiteral(" could not be put back (") + putBackError + QLatin1Char(')');
    if (!keepError.isEmpty())
        text += QStringLiteral("; it could not be given a lasting name (") + keepError +
                QStringLiteral("), and the next start of Varnholt removes it unless it is moved elsewhere");
    text += QLatin1Char('.');
    if (backup == Backup::HoldsFileRead)
        text += QStringLiteral(" Its backup ") + backupName + QStringLiteral(" holds the archive as it was read.");
    return text + QStringLiteral(" Read all data again before anything else is changed");
}

QString Standing::account(const QString& name) const
{
    if (!newArchiveStands)
        return QStringLiteral("The archive ") + name + QStringLiteral(" was not changed: ") + details() +
               QLatin1Char('.');
    return QStringLiteral("The new archive stands under the name ") + name +
           QStringLiteral(", and the file found there is kept as ") + otherKept + QStringLiteral(": ") + details() +
           QLatin1Char('.');
}

// Gives a file beside the archive (or its backup) a name of its own that no clean-up takes
// for a temporary file: the archive's name + ".kept", or + ".kept-2" and on when that is taken.
std::optional<QString> keepUnderLastingName(const QString& path, const QString& archive, QString* error)
{
    const QFileInfo info(path);
    for (int n = 1; n <= 99; ++n) {
        const QString kept =
            archive + QStringLiteral(".kept") + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
        platform::OwnFolderChange change(info.path());
        switch (platform::renameWithoutReplacing(path, kept, error)) {
        case platform::Rename::Done:
            change.after(QFileInfo(kept).fileName(), info.fileName());
            platform::flushFolder(info.path());
            return kept;
        case platform::Rename::Taken: change.after(QString()); continue;
        case platform::Rename::Failed: change.after(QString()); return std::nullopt;
        }
    }
    *error = QStringLiteral("every name from ") + QFileInfo(archive).fileName() + QStringLiteral(".kept to ") +
             QFileInfo(archive).fileName() + QStringLiteral(".kept-99 is taken");
    return std::nullopt;
}

class Transaction {
public:
    explicit Transaction(const ArchiveEdit& request)
        : m_request(request)
        , m_name(request.archiveName)
        , m_gameFolder(platform::withoutTrailingSeparator(gamedata::TADir)) // listed once for every name
    {
    }
    // The one write of what a run gathered for an archive (EditRun::finish); request names
    // the archive and says whether to back it up and how to pack.
    Transaction(const ArchiveEdit& request, Gathered& gathered)
        : Transaction(request)
    {
        m_gathered = &gathered;
    }

    ArchiveEditResult run();
    // What a run of many edits gathers instead of showing (WorkCopyWarnings).
    const std::optional<WorkCopyWarning>& toGather() const { return m_toGather; }

private:
    // The steps in turn. Each returns false once the transaction stopped: m_standing says
    // what stands where then.
    bool find();
    bool read();
    bool change();
    // The change's check against the game's reading: started beside the packing, waited for
    // before anything is backed up or exchanged. A refusal discards what was packed.
    void startGameCheck();
    bool gameReadsAsMeant();
    // In a run: the edit is gathered for the run's one write of the archive.
    ArchiveEditResult gather();
    // That write.
    ArchiveEditResult writeGathered();
    bool stage();
    // Steps 5 and 6 after a stage: the backup, the exchange, and what is no longer needed
    // disposed of; after a failed exchange the backup as it was.
    bool putInPlace();
    bool backUp();
    bool exchange();
    bool swapBack();
    // After a stop: the backup as it was, or as the archive's name needs it.
    void undoBackup();
    // In a run, the ".bak" made before its first edit of the archive stays while the archive
    // is the file the run's last edit of it put there.
    bool runKeepsBackup() const;
    void noteForRun();
    // What the edit no longer needs: the old archive gone aside, the earlier backup.
    void dispose();
    void updateWorkCopies();

    bool stop(EditStep step, const QString& reason, hpi::Status status = hpi::Status::Ok);
    ArchiveEditResult stopped();
    QString movedMeanwhile() const;

    const ArchiveEdit& m_request;
    const QString m_name;
    ArchiveEditResult m_result;
    Standing m_standing;
    std::optional<WorkCopyWarning> m_toGather;
    platform::FolderIndex m_gameFolder;
    QString m_archive;
    // The game folder stays locked while the edit runs (the running instance holds it
    // already), so that no other instance's start-up takes its temporary files for a
    // stopped edit's.
    std::optional<platform::FolderLock> m_lock;
    FileIdentity m_fileRead;
    hpi::Reader m_reader;
    std::optional<ArchiveEditContext> m_context;
    Staged m_packed;
    QString m_backupPath;
    Staged m_earlier; // the earlier ".bak", under a second name until the new archive is in place
    std::optional<FileIdentity> m_earlierFile;
    std::optional<FileIdentity> m_oldArchive; // aside under the packed file's name
    bool m_keptRunBackup = false;             // the ".bak" is the one made before the run (EditRun)
    Gathered* m_gathered = nullptr;           // what a run gathered, when this is its write
    Gathered* m_runArchive = nullptr;         // in a run: what it gathered of the archive so far
    bool m_refusalTold = false;               // the stop's box is shown already
    std::function<ArchiveEditContext::GameCheckResult()> m_gameCheckJob; // made by change()
    // Last, so that it is waited for before the context it reads goes.
    std::future<ArchiveEditContext::GameCheckResult> m_gameCheck;
};

bool Transaction::stop(EditStep step, const QString& reason, hpi::Status status)
{
    m_standing.step = step;
    m_standing.reason = reason;
    m_standing.status = status;
    return false;
}

// The one box of a stopped edit, said from what stands where.
ArchiveEditResult Transaction::stopped()
{
    m_result.done = false;
    m_result.step = m_standing.step;
    m_result.status = m_standing.status;
    m_result.error = m_standing.details();
    m_result.newArchiveStands = m_standing.newArchiveStands;
    m_result.otherFileKept = m_standing.newArchiveStands ? m_standing.otherKept : QString();
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(" stopped: ") + m_result.error);
    if (m_refusalTold)
        return m_result;
    // An edit reads its work copies: where it stopped there, something else may have put a
    // link in the place of one.
    const QString stands = m_standing.step == EditStep::Edit ? files::WhatStandsInWorkFolder() : QString();
    // An edit of a run that stops leaves the archive to the run's other edits of it, which are
    // written at the run's end: the run's owner tells it then, as it tells what stands in the
    // work folder, which stops the run.
    if (s_run && !m_gathered && !m_request.recompress) {
        if (!stands.isEmpty() && WorkCopyWarnings::gatherWorkFolderChange(stands))
            return m_result;
        if (stands.isEmpty() && GatherStoppedEdit(m_name, m_result.error))
            return m_result;
    }
    QString text = m_standing.account(m_name);
    if (!stands.isEmpty())
        text += QStringLiteral(" Something else changed the work folder ") + workFolderShown() + QStringLiteral(": ") +
                stands +
                QStringLiteral(". Make sure nothing else changes the work folder, then exit and start Varnholt again, "
                               "which makes the work folder anew, and read all data again.");
    // The run's edits of the archive were done as far as their callers could tell.
    if (m_gathered && !m_standing.newArchiveStands) {
        const QString where = m_gathered->workBack
                                  ? QStringLiteral(", and its work files are back as they were before the run.")
                                  : QStringLiteral(": read all data again.");
        text += m_gathered->edits == 1
                    ? QStringLiteral(" The change this run made to it is not in place") + where
                    : QStringLiteral(" None of the %1 changes this run made to it is in place").arg(m_gathered->edits) +
                          where;
    }
    windows::showCritical(nullptr, text, m_standing.title());
    return m_result;
}

// Another program may rename, move or replace the archive while the edit runs; the new
// archive then goes nowhere.
QString Transaction::movedMeanwhile() const
{
    return QStringLiteral("another program renamed, moved or replaced it while it was being changed (the game folder "
                          "no longer holds the file read as ") +
           QFileInfo(m_archive).fileName() + QStringLiteral("). Read all data again, then retry");
}

ArchiveEditResult Transaction::run()
{
    if (!find())
        return stopped();
    if (m_gathered)
        return writeGathered();
    if (s_run && !m_request.recompress)
        return gather();
    // A repack reads the archive as it is on disk: the edits the run gathered go in first.
    if (s_run) {
        if (Gathered* const gathered = s_run->find(m_archive)) {
            const std::unique_ptr<Gathered> first = s_run->take(gathered);
            if (!EditRunState::write(*first)) {
                m_refusalTold = true; // its box said why
                stop(EditStep::Extract, QStringLiteral("the changes of this run to it could not be written"));
                return stopped();
            }
        }
    }
    if (!read())
        return stopped();
    m_context.emplace(m_reader);
    if (!change())
        return stopped();
    startGameCheck();
    const bool staged = stage();
    if (!gameReadsAsMeant() || !staged || !putInPlace())
        return stopped();
    windows::UpdateProgressMeter(100, 100, 100);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(" done"));
    NoteArchiveChanged(m_name);
    updateWorkCopies();
    return m_result;
}

// 1. The archive by its name, with the game folder locked.
bool Transaction::find()
{
    QString reason;
    const std::optional<QString> archive = ArchiveInGameFolder(m_name, reason, &m_gameFolder);
    if (!archive)
        return stop(EditStep::Extract, reason);
    m_archive = *archive;
    m_lock.emplace(platform::withoutTrailingSeparator(gamedata::TADir));
    if (m_lock->state() == platform::FolderLock::State::HeldElsewhere)
        return stop(EditStep::Extract, QStringLiteral("another running instance of the program holds the game folder"));
    if (!m_lock->held())
        windows::DebugLog(QStringLiteral("archive edit of ") + m_name +
                          QStringLiteral(" without a lock on the game folder: ") + m_lock->error());
    return true;
}

// 2. The archive itself; the edit reads from it what it needs.
bool Transaction::read()
{
    probeEditStep(EditStep::Extract, m_archive);
    const std::optional<FileIdentity> fileRead = identityOf(m_archive);
    if (!fileRead)
        return stop(EditStep::Extract, QStringLiteral("it is not in the game folder"));
    m_fileRead = *fileRead;
    if (const hpi::Result opened = m_reader.open(platform::nativePath(m_archive).toStdString()); !opened)
        return stop(EditStep::Extract,
                    QStringLiteral("it could not be read (") + libraryText(opened) + QLatin1Char(')'), opened.status);
    QStringList refused;
    for (const hpi::Entry& entry : m_reader.entries())
        if (!storedPath(platform::decode1252(entry.path)) ||
            !platform::isSafeRelativePath(platform::decode1252(entry.path)))
            refused << platform::decode1252(entry.path);
    if (!refused.isEmpty())
        return stop(EditStep::Extract,
                    QString::number(refused.size()) + QStringLiteral(" of its entry names were refused (") +
                        refused.first() + (refused.size() > 1 ? QStringLiteral(", ...)") : QStringLiteral(")")),
                    hpi::Status::BadName);
    // A repack goes through an extraction, where names that differ only in case are one
    // file: it would keep one of such entries and lose the other.
    if (m_request.recompress)
        if (const std::optional<QStringList> twins = namesEqualButForCase(m_reader))
            return stop(EditStep::Extract, QStringLiteral("it holds entries whose names differ only in case (") +
                                               twins->join(QStringLiteral(", ")) +
                                               QStringLiteral("), which a repack cannot keep apart"));
    windows::UpdateProgressMeter(100, 100, 0);
    return true;
}

// 3. The change itself.
bool Transaction::change()
{
    probeEditStep(EditStep::Edit, m_archive);
    const EditOutcome edited = m_request.edit ? m_request.edit(*m_context) : EditOutcome{};
    if (!edited.error.isEmpty())
        return stop(EditStep::Edit, edited.error);
    if (edited.changes <= 0)
        return stop(EditStep::Edit, QStringLiteral("nothing that was to be changed was found in it"));
    m_gameCheckJob = m_context->gameCheck();
    return true;
}

void Transaction::startGameCheck()
{
    if (m_gameCheckJob)
        m_gameCheck = std::async(std::launch::async, std::exchange(m_gameCheckJob, {}));
}

// The game reads definition files by its own grammar: an edit it would read otherwise than
// meant goes no further. Its refusal has a box of its own, which a run of many edits gathers
// (GameReadingRefusals).
bool Transaction::gameReadsAsMeant()
{
    ArchiveEditContext::GameCheckResult checked;
    if (m_gameCheck.valid())
        checked = m_gameCheck.get();
    else if (m_gameCheckJob)
        checked = std::exchange(m_gameCheckJob, {})();
    for (const QString& line : std::as_const(checked.log))
        windows::DebugLog(line);
    if (!checked.otherwise)
        return true;
    m_packed.set({});
    TellGameReadingRefusal(m_name, checked.file, *checked.otherwise);
    m_refusalTold = true;
    return stop(EditStep::Edit, *checked.otherwise);
}

// In a run, steps 4 to 6 wait for the run's end: the edit's changes join what the run's earlier
// edits of the archive changed, and its work copies are brought up to date now, so that the
// reload and the run's later edits see the archive as it will be.
ArchiveEditResult Transaction::gather()
{
    Gathered* gathered = s_run->find(m_archive);
    if (gathered) {
        probeEditStep(EditStep::Extract, m_archive);
        if (!stillTheFileRead(m_archive, gathered->fileRead)) {
            stop(EditStep::Extract, movedMeanwhile());
            return stopped();
        }
    } else {
        if (!read())
            return stopped();
        auto added = std::make_unique<Gathered>();
        added->name = m_name;
        added->path = m_archive;
        added->fileRead = m_fileRead;
        added->reader = std::move(m_reader);
        gathered = added.get();
        s_run->gathered.push_back(std::move(added));
    }
    m_runArchive = gathered;
    if (!gathered->index)
        gathered->index = std::make_unique<ArchiveEditContext::Index>(
            ArchiveEditContext::makeIndex(gathered->reader, gathered->changes));
    m_context.emplace(gathered->reader, *gathered->index);
    if (!change() || !gameReadsAsMeant())
        return stopped();
    // The context reads the gathered changes and their index until here; a file the run added
    // and this edit removed goes from them again.
    const std::size_t entries = gathered->reader.entries().size();
    bool indexAnew = false;
    for (const auto& [folded, change] : m_context->changes()) {
        const long index = m_context->fileIndex(folded);
        const ArchiveEditContext::Change* now = nullptr;
        if (!change.bytes && index >= 0 && std::size_t(index) >= entries)
            gathered->changes.erase(folded);
        else
            now = &(gathered->changes[folded] = change);
        indexAnew = !ArchiveEditContext::noteChange(*gathered->index, gathered->reader, folded, now) || indexAnew;
    }
    if (indexAnew)
        *gathered->index = ArchiveEditContext::makeIndex(gathered->reader, gathered->changes);
    gathered->keepEmptyFolders = gathered->keepEmptyFolders && m_context->keepsEmptyFolders();
    gathered->backup = gathered->backup || m_request.backup;
    gathered->method = m_request.method;
    ++gathered->edits;
    windows::UpdateProgressMeter(100, 100, 100);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name +
                      QStringLiteral(" done; the archive is written when the run ends"));
    updateWorkCopies();
    return m_result;
}

// The run's one write of an archive: steps 4 to 6 with every change its edits made, the file
// read before the first of them as its backup.
ArchiveEditResult Transaction::writeGathered()
{
    probeEditStep(EditStep::Extract, m_archive);
    const auto notWritten = [this] {
        // The work files go back to what the archive holds, unless the new archive stands.
        if (!m_standing.newArchiveStands)
            m_gathered->workBack = restoreWorkBefore(*m_gathered);
        return stopped();
    };
    if (m_archive != m_gathered->path || !stillTheFileRead(m_archive, m_gathered->fileRead)) {
        stop(EditStep::Extract, movedMeanwhile());
        return notWritten();
    }
    m_fileRead = m_gathered->fileRead;
    m_reader = std::move(m_gathered->reader);
    m_context.emplace(m_reader);
    EditRunState::adopt(*m_context, std::move(m_gathered->changes), m_gathered->keepEmptyFolders);
    if (!stage() || !putInPlace())
        return notWritten();
    NoteArchiveChanged(m_name);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(": the run's ") +
                      QString::number(m_gathered->edits) + QStringLiteral(" edits written"));
    return m_result;
}

// 4. The new archive, packed beside the archive and read back.
bool Transaction::stage()
{
    windows::UpdateProgressMeter(100, 100, 5);
    const Packing packing = m_request.recompress ? packAnew(*m_context, m_archive, m_request.method)
                                                 : packWithCopies(m_reader, *m_context, m_archive, m_request.method);
    m_packed.set(packing.packed);
    if (m_packed.path().isEmpty())
        return stop(packing.step, packing.error, packing.status);
    windows::UpdateProgressMeter(100, 100, 90);
    return true;
}

bool Transaction::putInPlace()
{
    if (!backUp())
        return false;
    if (!exchange()) {
        undoBackup();
        if (m_standing.newArchiveStands)
            dispose();
        return false;
    }
    dispose();
    noteForRun();
    return true;
}

// 5. The backup in place before the new archive: at every instant the archive's state
// before the edit is the archive itself or its ".bak". The ".bak" it replaces stays under a
// second name until the new archive is in place, to be put back if that fails.
bool Transaction::backUp()
{
    if (!stillTheFileRead(m_archive, m_fileRead))
        return stop(EditStep::Backup, movedMeanwhile());
    if (!m_request.backup)
        return true;
    const std::optional<platform::FolderIndex::Target> bak =
        m_gameFolder.resolve(QFileInfo(m_archive).fileName() + QStringLiteral(".bak"));
    const bool existing = bak && bak->folder->names.contains(bak->fileKey);
    // A new ".bak" takes the archive's name in its bytes, a name that is not UTF-8 too.
    m_backupPath = bak && existing ? bak->path : platform::withSuffixKeepingBytes(m_archive, QStringLiteral(".bak"));
    if (runKeepsBackup()) {
        m_keptRunBackup = true;
        return true;
    }
    probeEditStep(EditStep::Backup, m_archive);
    QString error;
    // The old archive is never written into (the new one is renamed over it), so its
    // backup can be a second name of the same file.
    const std::optional<QString> copy = platform::stageLinkOrCopy(m_archive, m_archive, &error);
    if (!copy)
        return stop(EditStep::Backup, QStringLiteral("its backup could not be made (") + error + QLatin1Char(')'));
    Staged backup(*copy);
    if (existing && isRegularFile(m_backupPath)) {
        const std::optional<QString> kept = platform::stageLinkOrCopy(m_backupPath, m_backupPath, &error);
        if (!kept)
            return stop(EditStep::Backup,
                        QStringLiteral("its earlier backup could not be kept (") + error + QLatin1Char(')'));
        m_earlier.set(*kept);
        m_earlierFile = identityOf(*kept);
    }
    probeEditStep(EditStep::ReplaceBackup, backup.path());
    if (!platform::commitStaged(backup.path(), m_backupPath, &error))
        return stop(EditStep::ReplaceBackup,
                    QStringLiteral("its backup could not be put in place (") + error + QLatin1Char(')'));
    backup.placed();
    return true;
}

// 6. The new archive in place of the file read. Another program may still rename or replace
// the archive between the last check and the rename: where the file system can, the new
// archive and the name swap their files in one step instead, and what went aside is
// checked (only the file read may go).
bool Transaction::exchange()
{
    const auto cannotReplace = [](const QString& error) {
        return QStringLiteral("it could not be replaced (") + error + QLatin1Char(')');
    };
    if (!stillTheFileRead(m_archive, m_fileRead))
        return stop(EditStep::Replace, movedMeanwhile());
    probeEditStep(EditStep::Replace, m_packed.path());
    QString error;
    switch (platform::exchangeFiles(m_packed.path(), m_archive, &error)) {
    case platform::Exchange::Done:
        if (!isTheFile(identityOf(m_packed.path()), m_fileRead) || !holdsExactName(m_archive))
            return swapBack();
        platform::flushFolder(QFileInfo(m_archive).path());
        m_oldArchive = m_fileRead;
        return true;
    case platform::Exchange::Missing:
        // The name no longer holds a file, unless it is the new archive that went.
        return stop(EditStep::Replace, isRegularFile(m_packed.path()) ? movedMeanwhile() : cannotReplace(error));
    case platform::Exchange::Failed: return stop(EditStep::Replace, cannotReplace(error));
    case platform::Exchange::Unsupported:
        // Only the check above stands for the instant of the rename.
        if (!platform::commitStaged(m_packed.path(), m_archive, &error))
            return stop(EditStep::Replace, cannotReplace(error));
        m_packed.placed();
        return true;
    }
    return stop(EditStep::Replace, cannotReplace(error));
}

// What went aside is not the file read (or the name holds it under another case): the two
// swap back, and the edit stops. When that fails too, the new archive stands under the
// name, and the file found there is kept under a name of its own.
bool Transaction::swapBack()
{
    QString error;
    if (platform::exchangeFiles(m_packed.path(), m_archive, &error) == platform::Exchange::Done)
        return stop(EditStep::Replace, movedMeanwhile());
    m_standing.newArchiveStands = true;
    m_standing.putBackError = error;
    m_standing.otherIsRead = isTheFile(identityOf(m_packed.path()), m_fileRead);
    QString keepError;
    if (const std::optional<QString> kept = keepUnderLastingName(m_packed.path(), m_archive, &keepError)) {
        m_standing.otherKept = *kept;
    } else {
        m_standing.otherKept = m_packed.path();
        m_standing.keepError = keepError;
    }
    m_packed.placed();
    return stop(EditStep::Replace, {}); // said from what stands where (Standing::details)
}

bool Transaction::runKeepsBackup() const
{
    if (!s_run)
        return false;
    const auto it = s_run->written.find(m_archive);
    return it != s_run->written.end() && isTheFile(m_fileRead, it->second.archive) &&
           isTheFile(identityOf(m_backupPath), it->second.backup);
}

void Transaction::noteForRun()
{
    if (!s_run)
        return;
    const std::optional<FileIdentity> placed = identityOf(m_archive);
    const std::optional<FileIdentity> backup = m_request.backup ? identityOf(m_backupPath) : std::nullopt;
    if (!placed || !backup) {
        s_run->written.erase(m_archive);
        return;
    }
    EditRunState::Written& written = s_run->written[m_archive];
    written.archive = *placed;
    if (!m_keptRunBackup)
        written.backup = *backup;
}

void Transaction::undoBackup()
{
    // A ".bak" the run keeps was not touched.
    if (!m_request.backup || m_keptRunBackup)
        return;
    m_standing.backupName = QFileInfo(m_backupPath).fileName();
    // The new archive stands: its backup, the archive as it was read, stays.
    if (m_standing.newArchiveStands) {
        m_standing.backup = Standing::Backup::HoldsFileRead;
        return;
    }
    probeEditStep(EditStep::RestoreBackup, m_earlier.path().isEmpty() ? m_backupPath : m_earlier.path());
    QString error;
    if (m_earlier.path().isEmpty()) {
        if (!removeFile(m_backupPath, &error)) {
            m_standing.backup = Standing::Backup::MadeForEditLeft;
            m_standing.backupError = error;
        }
    } else if (platform::commitStaged(m_earlier.path(), m_backupPath, &error)) {
        m_earlier.placed();
    } else {
        m_standing.backup = Standing::Backup::EarlierNotPutBack;
        m_standing.backupError = error;
        m_standing.backupHoldsArchive = sameContents(m_backupPath, m_archive);
        if (isRegularFile(m_earlier.path())) {
            const std::optional<QString> kept =
                keepUnderLastingName(m_earlier.path(), m_backupPath, &m_standing.earlierKeepError);
            m_standing.earlierKept = kept ? *kept : m_earlier.path();
        }
        m_earlier.placed();
    }
}

// The earlier backup, and the old archive that went aside, are no longer needed.
void Transaction::dispose()
{
    if (m_oldArchive) {
        removeWithoutWaiting(m_packed.path(), *m_oldArchive);
        m_packed.placed();
    }
    if (m_earlierFile) {
        removeWithoutWaiting(m_earlier.path(), *m_earlierFile);
        m_earlier.placed();
    }
}

// 7. The work copies the reload reads. One that cannot be written is held for the reads
// instead, so that the lists agree with the archive now in place.
void Transaction::updateWorkCopies()
{
    probeEditStep(EditStep::WorkCopies, gamedata::TempDir);
    QStringList unwritten, notUpdated;
    for (const auto& [path, bytes] : m_context->workCopies()) {
        if (s_run)
            s_run->workFilesChanged << path;
        if (m_runArchive)
            keepWorkBefore(*m_runArchive, path);
        QString writeError;
        if (!bytes) {
            if (!files::RemoveWorkFile(path))
                notUpdated << path;
        } else if (!files::RewriteWorkFile(path, *bytes, &writeError)) {
            const QString why = writeError.isEmpty() ? QStringLiteral("cannot write ") + path : writeError;
            if (files::HoldWorkFile(path, *bytes))
                unwritten << why;
            else
                notUpdated << why + QStringLiteral(" (too much is kept in memory already)");
        }
    }
    if (unwritten.isEmpty() && notUpdated.isEmpty())
        return;
    // Something else may have put a link in the place of a folder or file of the program's own:
    // told once, by the command's owner where one gathers, and the lists do not stand.
    if (const QString stands = files::WhatStandsInWorkFolder(); !stands.isEmpty()) {
        m_result.step = EditStep::WorkCopies;
        m_result.warning = QStringLiteral("The archive ") + m_name +
                           QStringLiteral(" was changed, but something else changed the work folder ") +
                           workFolderShown() + QStringLiteral(" meanwhile: ") + stands +
                           QStringLiteral(". Its new work files could not be written there.");
        if (!WorkCopyWarnings::gatherWorkFolderChange(stands))
            windows::showCritical(nullptr, m_result.warning, QStringLiteral("Work folder changed"));
        return;
    }
    QStringList told;
    if (!unwritten.isEmpty())
        told << QStringLiteral("The archive ") + m_name +
                    QStringLiteral(" was changed, but its new work files could not be written:") + CR +
                    unwritten.join(CR) + CR +
                    QStringLiteral("The lists show the archive as it is now all the same: Varnholt keeps the new "
                                   "content of these files in memory while it runs.");
    if (!notUpdated.isEmpty())
        told << QStringLiteral("The archive ") + m_name +
                    QStringLiteral(" was changed, but these work files could not be brought up to date, so the "
                                   "lists may show the old state until the data are read again:") +
                    CR + notUpdated.join(CR);
    m_result.step = EditStep::WorkCopies;
    m_result.warning = told.join(CR + CR);
    // In a run of many edits, one box at its end tells them all.
    if (s_gathering && s_gathering->gathers() == WorkCopyWarnings::Gathers::Everything)
        m_toGather = WorkCopyWarning{m_name, unwritten, notUpdated};
    else
        windows::showCritical(nullptr, m_result.warning, QStringLiteral("Work files not updated"));
}

} // namespace

EditRunWatch::EditRunWatch()
    : m_outer(s_watches)
{
    s_watches = this;
}

EditRunWatch::~EditRunWatch()
{
    for (EditRunWatch** watch = &s_watches; *watch; watch = &(*watch)->m_outer)
        if (*watch == this) {
            *watch = m_outer;
            break;
        }
}

void EditRunWatch::stopAll()
{
    for (EditRunWatch* watch = s_watches; watch; watch = watch->m_outer)
        watch->m_mustStop = true;
}

bool EditRunState::write(Gathered& g)
{
    const ArchiveEdit request{g.name, g.backup, g.method, {}};
    Transaction transaction(request, g);
    const ArchiveEditResult result = transaction.run();
    if (result.newArchiveStands)
        for (EditRunWatch* watch = s_watches; watch; watch = watch->m_outer)
            watch->m_mustStop = true;
    if (!result.done) {
        s_run->failed = true;
        s_run->unwritten << g.name;
        s_run->workBack = s_run->workBack && g.workBack;
    }
    return result.done;
}

EditRun::EditRun()
{
    if (!s_run) {
        m_state = std::make_unique<EditRunState>();
        s_run = m_state.get();
    }
}

EditRun::~EditRun()
{
    if (!m_state || s_run != m_state.get())
        return;
    // An exception leaving the run drops what it gathered, as a kill would: the archives
    // stay as they were before the run.
    if (std::uncaught_exceptions() == 0) {
        try {
            finish();
        } catch (const std::exception& e) {
            windows::DebugLog(QStringLiteral("the run's archives were not all written: ") +
                              QString::fromLocal8Bit(e.what()));
        }
    } else if (!m_state->gathered.empty()) {
        windows::DebugLog(QStringLiteral("the run ended by an exception: its gathered edits were not written"));
    }
    s_run = nullptr;
}

std::optional<RunReload> TakeRunReload()
{
    if (!s_run)
        return std::nullopt;
    RunReload reload;
    if (s_run->reloaded)
        reload.changedSinceLastReload = std::exchange(s_run->workFilesChanged, {});
    s_run->workFilesChanged.clear();
    s_run->reloaded = true;
    return reload;
}

bool EditRun::finish()
{
    if (!m_state)
        return true; // the outer run writes
    while (!m_state->gathered.empty()) {
        const std::unique_ptr<Gathered> next = m_state->take(m_state->gathered.front().get());
        if (next->edits > 0 && (!next->changes.empty() || !next->keepEmptyFolders))
            EditRunState::write(*next);
    }
    return !m_state->failed;
}

QStringList EditRun::unwritten() const { return m_state ? m_state->unwritten : QStringList(); }

bool EditRun::workFilesBack() const { return !m_state || m_state->workBack; }

ArchiveEditResult EditArchive(const ArchiveEdit& request)
{
    Transaction transaction(request);
    const ArchiveEditResult result = transaction.run();
    if (s_gathering && transaction.toGather())
        s_gathering->m_gathered.push_back(*transaction.toGather());
    if (result.newArchiveStands)
        for (EditRunWatch* watch = s_watches; watch; watch = watch->m_outer)
            watch->m_mustStop = true;
    return result;
}

} // namespace archive
