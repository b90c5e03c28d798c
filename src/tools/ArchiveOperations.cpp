#include "tools/ArchiveOperations.h"

#include "archive/ArchiveServices.h"
#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "platform/Trash.h"
#include "windows/DebugLog.h"
#include "windows/ListUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

const QStringList RubbishPatterns = {
    QStringLiteral("*.txt"), QStringLiteral("*.old"), QStringLiteral("*.bak"), QStringLiteral("*.ufo"),
    QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.bos"), QStringLiteral("*.tmp"),
};

const QStringList LastArchives = {QStringLiteral("totala1.hpi"), QStringLiteral("ccdata.ccx"),
                                  QStringLiteral("rev31.gp3")};

namespace {

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A fresh work subfolder, removed with everything in it at the end of its scope.
class Scratch {
public:
    Scratch()
        : m_name(files::MakeTempSubfolder())
    {
    }
    ~Scratch() { clear(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool made() const { return !m_name.isEmpty(); }
    QString path() const { return gamedata::TempDir + m_name; }
    void clear()
    {
        if (m_name.isEmpty())
            return;
        files::PurgeDir(path() + QLatin1Char('/'), QStringLiteral("*.*"));
        QDir().rmdir(path());
        m_name.clear();
    }

private:
    QString m_name;
};

// Removes a packed file unless it was put in place.
class StagedArchive {
public:
    explicit StagedArchive(QString path)
        : m_path(std::move(path))
    {
    }
    ~StagedArchive() { platform::discardStaged(m_path); }
    StagedArchive(const StagedArchive&) = delete;
    StagedArchive& operator=(const StagedArchive&) = delete;
    const QString& path() const { return m_path; }
    void placed() { m_path.clear(); }

private:
    QString m_path;
};

bool removeTree(const QString& folder)
{
    return files::PurgeDir(folder + QLatin1Char('/'), QStringLiteral("*.*")) && QDir().rmdir(folder);
}

// Moves everything in from into the folder of index, under relative ("" for its root). An
// entry whose name matches one already there without regard to case replaces it; folders
// are merged. The index follows what is moved in, so that no folder is listed twice.
bool moveInto(const QString& from, platform::FolderIndex& index, const QString& relative, QString* error)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
        const std::optional<platform::FolderIndex::Target> target = index.resolve(name);
        if (!target) {
            *error = QStringLiteral("cannot move ") + info.filePath() + QStringLiteral(": its name cannot be used");
            return false;
        }
        const QFileInfo there(target->path);
        const bool isFolder = info.isDir() && !info.isSymLink();
        if (there.isDir() && !there.isSymLink()) {
            if (isFolder) {
                if (!moveInto(info.filePath(), index, name, error))
                    return false;
                continue;
            }
            if (!removeTree(target->path)) {
                *error = QStringLiteral("cannot replace the folder ") + target->path;
                return false;
            }
        }
        if (::rename(QFile::encodeName(info.filePath()).constData(), QFile::encodeName(target->path).constData()) !=
            0) {
            *error = QStringLiteral("cannot move ") + info.filePath() + QStringLiteral(": ") + reasonOf(errno);
            return false;
        }
        index.noteWritten(*target, true);
    }
    return true;
}

// The target of a new archive in the game folder: its existing file whatever the case of
// the name, or a new name there. Nothing when something other than a regular file stands
// under that name.
std::optional<QString> newArchivePath(const QString& name, QString* reason)
{
    const QString folder = platform::withoutTrailingSeparator(gamedata::TADir);
    const std::optional<QString> found = platform::findNoCase(folder, name);
    if (!found)
        return folder + QLatin1Char('/') + name;
    QString why;
    const std::optional<QString> archive = archive::ArchiveInGameFolder(*found, why);
    if (!archive)
        *reason = name + QStringLiteral(" cannot be replaced: ") + why;
    return archive;
}

// Packs folder beside the archive path, reads it back and renames it into place.
bool packInto(const QString& folder, const QString& archive, int method, QString* error)
{
    archive::probeEditStep(archive::EditStep::Pack, archive);
    const archive::ArchiveResult packing = archive::PackFolderAside(folder, archive, method, archive::Reporting::Quiet);
    StagedArchive packed(packing.packed);
    if (packed.path().isEmpty()) {
        *error = QFileInfo(archive).fileName() + QStringLiteral(" could not be packed (") + packing.errorString +
                 QLatin1Char(')');
        return false;
    }
    archive::probeEditStep(archive::EditStep::Replace, packed.path());
    QString why;
    if (!platform::commitStaged(packed.path(), archive, &why)) {
        *error =
            QFileInfo(archive).fileName() + QStringLiteral(" could not be put in place (") + why + QLatin1Char(')');
        return false;
    }
    packed.placed();
    return true;
}

enum class Extraction { Complete, Incomplete, NoRoom };

// Extracts a whole archive of the game folder into folder; the reason when anything of it
// did not come out, or when the disk lacks the room for it (then nothing was written).
Extraction extractWhole(const QString& name, const QString& folder, platform::FolderIndex& gameFolder, QString* error)
{
    QString why;
    const std::optional<QString> archive = archive::ArchiveInGameFolder(name, why, &gameFolder);
    if (!archive) {
        *error = name + QStringLiteral(": ") + why;
        return Extraction::Incomplete;
    }
    archive::probeEditStep(archive::EditStep::Extract, *archive);
    const archive::ArchiveResult extraction =
        archive::ExtractArchive(*archive, folder + QLatin1Char('/'), archive::Reporting::Quiet);
    if (extraction.noRoom) {
        *error = name + QStringLiteral(" could not be extracted (") + extraction.errorString + QLatin1Char(')');
        return Extraction::NoRoom;
    }
    if (!extraction.complete()) {
        *error =
            name + QStringLiteral(" could not be extracted completely (") + extraction.errorString + QLatin1Char(')');
        return Extraction::Incomplete;
    }
    return Extraction::Complete;
}

bool isRubbish(const QString& fileName)
{
    const QString low = platform::lower1252(fileName);
    for (const QString& pattern : RubbishPatterns)
        if (low.endsWith(pattern.mid(1)))
            return true;
    return false;
}

// What a merge keeps of the sources, read in the merge's order: of the copies of a name
// (case ignored) the last archive's, and within one archive the first, which a lookup of
// the name finds; a later file also replaces the files under a folder of its name, as the
// merged folder takes it. Every entry left out is counted for the copy kept in its place.
class MergePlan {
public:
    // Adds the file entries of the next archive. False with the reason when its directory
    // cannot be read.
    bool add(const QString& name, const QString& path, QString* error)
    {
        hpi::Reader reader;
        if (const hpi::Result opened = reader.open(QFile::encodeName(path).toStdString()); !opened) {
            *error =
                name + QStringLiteral(" cannot be read (") + QString::fromStdString(opened.reason) + QLatin1Char(')');
            return false;
        }
        const int archive = int(m_archives.size());
        m_archives << name;
        const std::vector<hpi::Entry>& entries = reader.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].isFolder)
                continue;
            const std::string key = hpi::foldCase(entries[i].path);
            if (reader.find(entries[i].path) != long(i)) {
                // A lookup finds an earlier entry of this name.
                if (const auto first = m_files.find(key); first != m_files.end())
                    ++first->second.leftOut;
                ++m_leftOut;
                continue;
            }
            Copy copy{archive, entries[i].path, 0};
            if (const auto earlier = m_files.find(key); earlier != m_files.end()) {
                takePlace(copy, earlier->second);
                m_files.erase(earlier);
            }
            const std::string below = key + '\\';
            for (auto inside = m_files.lower_bound(below);
                 inside != m_files.end() && inside->first.compare(0, below.size(), below) == 0;) {
                takePlace(copy, inside->second);
                inside = m_files.erase(inside);
            }
            m_files.emplace(key, std::move(copy));
        }
        return true;
    }

    int leftOut() const { return m_leftOut; }
    // The copy kept of each name (folded): the archive it comes from and its path there.
    template <class Visit> void eachCopy(const Visit& visit) const
    {
        for (const auto& [key, copy] : m_files)
            visit(key, m_archives.at(copy.archive), copy.entry);
    }
    // The copies kept in place of others, by name.
    QList<KeptCopy> kept() const
    {
        QList<KeptCopy> copies;
        for (const auto& [key, copy] : m_files)
            if (copy.leftOut > 0)
                copies.append({m_archives.at(copy.archive), platform::decode1252(copy.entry), copy.leftOut});
        return copies;
    }

private:
    struct Copy {
        int archive = 0;
        std::string entry;
        int leftOut = 0;
    };
    // keeper takes the place of gone, and of what was left out in favour of gone.
    void takePlace(Copy& keeper, const Copy& gone)
    {
        keeper.leftOut += gone.leftOut + 1;
        ++m_leftOut;
    }

    QStringList m_archives;
    std::map<std::string, Copy> m_files; // by folded path
    int m_leftOut = 0;
};

// The file names of an archive (folded), each with the path of the copy a lookup finds;
// nothing when its directory cannot be read.
std::optional<std::map<std::string, std::string>> namesIn(const QString& path)
{
    hpi::Reader reader;
    if (!reader.open(QFile::encodeName(path).toStdString()))
        return std::nullopt;
    std::map<std::string, std::string> names;
    const std::vector<hpi::Entry>& entries = reader.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isFolder && reader.find(entries[i].path) == long(i))
            names.emplace(hpi::foldCase(entries[i].path), entries[i].path);
    return names;
}

bool sameArchive(const QString& a, const QString& b) { return platform::lower1252(a) == platform::lower1252(b); }

// The names whose copy the game reads from another archive once the merged archive target,
// holding the copies of plan, stands in the game folder in place of the sources and of an
// archive of its name: of each name the game reads the copy of the last archive in
// ReadingOrder that holds it.
QList<ReadElsewhere> readingChanges(const QStringList& sources, const QString& target, const MergePlan& plan,
                                    platform::FolderIndex& gameFolder)
{
    QStringList all = platform::listFolder(platform::withoutTrailingSeparator(gamedata::TADir), ArchivePatterns);
    for (const QString& source : sources)
        if (!all.contains(source))
            all << source;
    struct Read {
        QString archive;
        std::string entry;
        QString copyOf;
    };
    std::map<QString, std::map<std::string, std::string>> held; // by archive
    std::map<std::string, Read> before;
    for (const QString& name : ReadingOrder(all)) {
        QString why;
        const std::optional<QString> path = archive::ArchiveInGameFolder(name, why, &gameFolder);
        std::optional<std::map<std::string, std::string>> names = path ? namesIn(*path) : std::nullopt;
        if (!names)
            continue; // nor can the game read it
        for (const auto& [key, entry] : *names)
            before[key] = Read{name, entry, name};
        held.emplace(name, std::move(*names));
    }

    QStringList afterwards{target};
    for (const QString& name : all)
        if (!sources.contains(name) && !sameArchive(name, target))
            afterwards << name;
    std::map<std::string, Read> after;
    for (const QString& name : ReadingOrder(afterwards)) {
        if (name == target) {
            plan.eachCopy([&](const std::string& key, const QString& source, const std::string& entry) {
                after[key] = Read{target, entry, source};
            });
        } else if (const auto names = held.find(name); names != held.end()) {
            for (const auto& [key, entry] : names->second)
                after[key] = Read{name, entry, name};
        }
    }

    QList<ReadElsewhere> changes;
    for (const auto& [key, was] : before) {
        const auto now = after.find(key);
        if (now == after.end() || now->second.copyOf == was.copyOf)
            continue;
        const Read& read = now->second;
        changes.append({platform::decode1252(read.entry), read.copyOf,
                        read.archive != read.copyOf ? read.archive : QString(), was.copyOf});
    }
    return changes;
}

} // namespace

bool RemoveArchive(const QString& name, QString* error, platform::FolderIndex* gameFolder, WithoutTrash withoutTrash,
                   QString* trashed)
{
    std::optional<QString> path;
    if (platform::isSafeName(name))
        path = gameFolder ? gameFolder->existingInside(name) : platform::resolveInside(gamedata::TADir, name);
    struct stat st {};
    if (!path || ::lstat(QFile::encodeName(*path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("it is not a file of the game folder");
        return false;
    }
    // Told to the game folder's listing, so that the next lookup there needs no new listing.
    const QFileInfo removed(*path);
    platform::OwnFolderChange change(removed.path());
    QString noTrash;
    if (const std::optional<QString> inTrash = platform::moveToTrash(*path, &noTrash)) {
        change.after(QString(), removed.fileName());
        if (trashed)
            *trashed = *inTrash;
        return true;
    }
    if (trashed)
        trashed->clear();
    if (withoutTrash == WithoutTrash::Keep) {
        *error = QStringLiteral("no trash can take it: ") + noTrash;
        return false;
    }
    if (::unlink(QFile::encodeName(*path).constData()) == 0) {
        windows::DebugLog(QStringLiteral("no trash for ") + *path + QStringLiteral(": deleted instead"));
        change.after(QString(), removed.fileName());
        return true;
    }
    *error = reasonOf(errno);
    return false;
}

std::optional<QString> MergedArchiveName(const QString& typed, QString* reason)
{
    // Told before the trailing dots go, which would leave nothing of them.
    if (typed == QLatin1String(".")) {
        *reason = QStringLiteral("it names the game folder itself");
        return std::nullopt;
    }
    if (typed == QLatin1String("..")) {
        *reason = QStringLiteral("it names the folder above the game folder");
        return std::nullopt;
    }
    QString name = typed;
    while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty()) {
        *reason = QStringLiteral("the name is empty");
        return std::nullopt;
    }
    // Dots inside a name ("a..b.ufo") name no folder; only a separator or a drive does.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))) {
        *reason = QStringLiteral("it must be a plain file name, without folders");
        return std::nullopt;
    }
    if (!platform::isSafeName(name)) {
        *reason = QStringLiteral("it holds characters an archive name cannot have");
        return std::nullopt;
    }
    // ".ufo" would be a hidden file that no archive list shows.
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0 && name.left(dot).trimmed().isEmpty()) {
        *reason = QStringLiteral("it has no name before its extension");
        return std::nullopt;
    }
    if (platform::decode1252(platform::encode1252(name)) != name) {
        *reason = QStringLiteral("it holds characters an archive name cannot have");
        return std::nullopt;
    }
    // The game reads no other archive, and the archive lists would not show it.
    bool read = false;
    for (const QString& pattern : ArchivePatterns.split(QLatin1Char(';')))
        read = read || platform::wildcardMatch(name, pattern);
    if (!read)
        name += QStringLiteral(".ufo");
    return name;
}

archive::ArchiveEditResult RepackArchive(const QString& name, int method)
{
    archive::ArchiveEdit request;
    request.archiveName = name;
    request.backup = false;
    request.method = method;
    request.recompress = true;
    // The change is the method itself.
    request.edit = [](archive::ArchiveEditContext&) { return archive::EditOutcome{1, {}}; };
    return archive::EditArchive(request);
}

Cleaning RemoveRubbishFrom(const QString& name, int method)
{
    // Only an archive that holds rubbish is rewritten.
    QString why;
    const std::optional<QString> archive = archive::ArchiveInGameFolder(name, why);
    if (archive) {
        hpi::Reader reader;
        if (reader.open(QFile::encodeName(*archive).toStdString())) {
            int rubbish = 0;
            for (const hpi::Entry& entry : reader.entries()) {
                const QString path = platform::decode1252(entry.path);
                if (!entry.isFolder && isRubbish(path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1)))
                    ++rubbish;
            }
            if (rubbish == 0)
                return Cleaning::NothingToRemove;
        }
    }
    archive::ArchiveEdit request;
    request.archiveName = name;
    request.backup = false;
    request.method = method;
    request.edit = [](archive::ArchiveEditContext& edit) {
        int removed = 0;
        for (const QString& file : edit.files()) {
            if (!isRubbish(file.mid(file.lastIndexOf(QLatin1Char('\\')) + 1)))
                continue;
            QString error;
            if (!edit.remove(file, &error))
                return archive::EditOutcome{0, error};
            ++removed;
        }
        // As the purge of an extracted tree did: folders left without files go too.
        edit.removeEmptyFolders();
        return archive::EditOutcome{removed, {}};
    };
    return archive::EditArchive(request).done ? Cleaning::Cleaned : Cleaning::Failed;
}

QStringList ReadingOrder(const QStringList& archives)
{
    QStringList addOns;
    for (const QString& name : archives) {
        const QString low = platform::lower1252(name);
        if (std::none_of(std::begin(archive::ReadHAPIData::OwnArchives), std::end(archive::ReadHAPIData::OwnArchives),
                         [&](const char* own) { return low == QLatin1String(own); }))
            addOns << name;
    }
    std::stable_sort(addOns.begin(), addOns.end(), windows::lineLess);
    QStringList order = addOns;
    for (const char* own : archive::ReadHAPIData::OwnArchives)
        for (const QString& name : archives)
            if (platform::lower1252(name) == QLatin1String(own))
                order << name;
    return order;
}

NoTrash ArchivesNoTrashTakes(const QStringList& sources, const QString& target)
{
    QStringList names = sources;
    if (const std::optional<QString> existing =
            platform::findNoCase(platform::withoutTrailingSeparator(gamedata::TADir), target);
        existing && std::none_of(sources.begin(), sources.end(),
                                 [&](const QString& source) { return sameArchive(source, *existing); }))
        names << *existing;
    // The trash is asked once, for the first of them that is there.
    std::optional<bool> takes;
    NoTrash refused;
    for (const QString& name : names) {
        const std::optional<QString> path =
            platform::isSafeName(name) ? platform::resolveInside(gamedata::TADir, name) : std::nullopt;
        if (!path || !QFileInfo::exists(*path))
            continue;
        if (!takes)
            takes = platform::trashCanTake(*path, &refused.reason);
        if (!*takes)
            refused.archives << name;
    }
    return refused;
}

MergeResult MergeArchives(const QStringList& sources, const QString& target, int method, const MergeOptions& options)
{
    MergeResult result;
    const std::optional<QString> targetPath = newArchivePath(target, &result.error);
    if (!targetPath)
        return result;
    Scratch folder;
    if (!folder.made()) {
        result.error = QStringLiteral("no work folder could be made");
        return result;
    }
    // The game folder and the merged tree are each listed once, whatever the number of
    // archives and files.
    platform::FolderIndex gameFolder(platform::withoutTrailingSeparator(gamedata::TADir));
    platform::FolderIndex merged(folder.path());
    const QStringList order = ReadingOrder(sources);
    MergePlan plan;
    for (int i = 0; i < order.size(); ++i) {
        const QString& source = order.at(i);
        if (options.step)
            options.step(i, source);
        Scratch own;
        if (!own.made()) {
            result.error = QStringLiteral("no work folder could be made");
            return result;
        }
        if (extractWhole(source, own.path(), gameFolder, &result.error) != Extraction::Complete)
            return result;
        QString why;
        const std::optional<QString> path = archive::ArchiveInGameFolder(source, why, &gameFolder);
        if (!path) {
            result.error = source + QStringLiteral(": ") + why;
            return result;
        }
        if (!plan.add(source, *path, &result.error) || !moveInto(own.path(), merged, QString(), &result.error))
            return result;
        QCoreApplication::processEvents();
    }
    const QString targetName = QFileInfo(*targetPath).fileName();
    struct stat st {};
    const bool replacing = ::lstat(QFile::encodeName(*targetPath).constData(), &st) == 0;
    const QList<ReadElsewhere> elsewhere = readingChanges(sources, targetName, plan, gameFolder);

    archive::probeEditStep(archive::EditStep::Pack, *targetPath);
    const archive::ArchiveResult packing =
        archive::PackFolderAside(folder.path(), *targetPath, method, archive::Reporting::Quiet);
    StagedArchive packed(packing.packed);
    if (packed.path().isEmpty()) {
        result.error = targetName + QStringLiteral(" could not be packed (") + packing.errorString + QLatin1Char(')');
        return result;
    }
    archive::probeEditStep(archive::EditStep::Replace, packed.path());
    // The archive it replaces goes to the trash first: until the merged archive takes its
    // name, the old one is there and the new one beside it, so that a stop loses neither.
    std::optional<MovedArchive> replaced;
    if (replacing) {
        QString why;
        QString trashed;
        if (!RemoveArchive(targetName, &why, &gameFolder, WithoutTrash::Keep, &trashed) && !options.deleteForGood) {
            result.error = targetName + QStringLiteral(" would be replaced, but ") + why;
            return result;
        }
        replaced = MovedArchive{targetName, trashed};
    }
    QString why;
    // Renamed over only what the user agreed to delete for good.
    const bool placed = replaced && replaced->trashed.isEmpty()
                            ? platform::commitStaged(packed.path(), *targetPath, &why)
                            : platform::renameToFreeName(packed.path(), *targetPath, &why);
    if (!placed) {
        result.error = targetName + QStringLiteral(" could not be put in place (") + why + QLatin1Char(')');
        if (replaced && !replaced->trashed.isEmpty() &&
            !platform::putBackFromTrash(replaced->trashed, *targetPath, &result.putBackError))
            result.replaced = replaced;
        return result;
    }
    packed.placed();
    result.done = true;
    result.archive = targetName;
    result.leftOut = plan.leftOut();
    result.kept = plan.kept();
    result.replaced = replaced;
    result.readElsewhere = elsewhere;
    windows::DebugLog(QStringLiteral("merged into ") + *targetPath);
    folder.clear();

    // The merged archive is in place: only now do the sources go.
    const QString placedPath = QFileInfo(*targetPath).canonicalFilePath();
    for (const QString& source : sources) {
        QString why;
        const std::optional<QString> path = archive::ArchiveInGameFolder(source, why, &gameFolder);
        if (path && QFileInfo(*path).canonicalFilePath() == placedPath)
            continue;
        QString trashed;
        if (RemoveArchive(source, &why, &gameFolder, options.deleteForGood ? WithoutTrash::Delete : WithoutTrash::Keep,
                          &trashed))
            result.removed.append({source, trashed});
        else
            result.notRemoved << source + QStringLiteral(" (") + why + QLatin1Char(')');
    }
    return result;
}

PackAllResult PackAllArchives(const QStringList& archives, int method, const PackAllProgress& progress)
{
    PackAllResult result;
    const QString target = QStringLiteral("rev31.gp3");
    const std::optional<QString> targetPath = newArchivePath(target, &result.error);
    if (!targetPath)
        return result;
    platform::FolderIndex gameFolder(platform::withoutTrailingSeparator(gamedata::TADir));
    // An existing rev31.gp3 is replaced: it takes part whether listed or not.
    const bool targetExists = QFileInfo::exists(*targetPath);

    // The game's own last archives come last, in their order, so that their files win.
    QStringList order;
    for (const QString& name : archives)
        if (!LastArchives.contains(platform::lower1252(name)))
            order << name;
    int lastCount = 0;
    for (const QString& last : LastArchives) {
        bool listed = false;
        for (const QString& name : archives)
            if (platform::lower1252(name) == last && !listed) {
                order << name;
                ++lastCount;
                listed = true;
            }
        if (!listed && last == target && targetExists) {
            order << QFileInfo(*targetPath).fileName();
            ++lastCount;
        }
    }
    auto isTarget = [&](const QString& name) { return platform::lower1252(name) == target; };

    const QString warning = platform::withoutTrailingSeparator(gamedata::TempDir) + QStringLiteral("/warning");
    if (QFileInfo::exists(warning) && !removeTree(warning)) {
        result.error = QStringLiteral("the work folder ") + warning + QStringLiteral(" could not be emptied");
        return result;
    }
    if (!QDir().mkdir(warning)) {
        result.error = QStringLiteral("the work folder ") + warning + QStringLiteral(" could not be made");
        return result;
    }
    struct RemoveWarning {
        QString path;
        ~RemoveWarning() { removeTree(path); }
    } cleanup{warning};
    platform::FolderIndex whole(warning);

    // The archive that is replaced must come out whole, or nothing is done: it is read first.
    Scratch targetTree;
    if (targetExists) {
        if (!targetTree.made()) {
            result.error = QStringLiteral("no work folder could be made");
            return result;
        }
        QString error;
        if (extractWhole(QFileInfo(*targetPath).fileName(), targetTree.path(), gameFolder, &error) !=
            Extraction::Complete) {
            result.error = error;
            return result;
        }
    }

    for (int i = 0; i < order.size(); ++i) {
        const QString& name = order.at(i);
        const int lastNumber = i - (order.size() - lastCount) + 1;
        if (lastNumber >= 1 && progress.beforeLast)
            progress.beforeLast(lastNumber);
        if (progress.step)
            progress.step(i, name);
        QString error;
        if (isTarget(name) && targetExists) {
            if (!moveInto(targetTree.path(), whole, QString(), &error)) {
                result.error = error;
                return result;
            }
            result.included << name;
            continue;
        }
        Scratch own;
        if (!own.made()) {
            result.error = QStringLiteral("no work folder could be made");
            return result;
        }
        const Extraction extracted = extractWhole(name, own.path(), gameFolder, &error);
        if (extracted == Extraction::NoRoom) {
            result.error = error;
            return result;
        }
        if (extracted == Extraction::Incomplete) {
            result.skipped << error;
            continue;
        }
        if (!moveInto(own.path(), whole, QString(), &error)) {
            result.error = error;
            return result;
        }
        result.included << name;
        QCoreApplication::processEvents();
    }
    if (result.included.isEmpty()) {
        result.error = QStringLiteral("no archive could be read");
        return result;
    }
    if (progress.beforePacking)
        progress.beforePacking();
    if (!packInto(warning, *targetPath, method, &result.error))
        return result;
    result.done = true;
    return result;
}

} // namespace tools
