#include "archive/GameReadingCheck.h"

#include "archive/ArchiveEdit.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"

#include <QSet>

#include <algorithm>
#include <future>

namespace archive {

namespace {

const QString Title = QStringLiteral("Edit refused");

// A file written anew at least this large is read beside the reading of the old one.
constexpr std::size_t AsideFrom = 256u << 10;

QString boxText(const QString& archiveName, const QString& reason)
{
    return QStringLiteral("The archive ") + archiveName + QStringLiteral(" was not changed: ") + reason +
           QStringLiteral(". The game reads the file otherwise than Varnholt's check; edit it by hand.");
}

} // namespace

ArchiveEditContext::GameExpectation* ArchiveEditContext::expectationFor(const QString& entryPath)
{
    const std::optional<std::string> folded = foldedPath(entryPath);
    if (!folded)
        return nullptr;
    GameExpectation& e = m_gameExpectations[*folded];
    e.entryPath = entryPath;
    return &e;
}

void ArchiveEditContext::expectGameValue(const QString& entryPath, std::vector<std::string> blockPath, std::string key,
                                         std::string value)
{
    GameExpectation* e = expectationFor(entryPath);
    if (!e)
        return; // no entry can have that name: the edit cannot write it either
    e->meant.values.push_back({std::move(blockPath), std::move(key), std::move(value)});
}

void ArchiveEditContext::expectGameBlock(const QString& entryPath, std::vector<std::string> blockPath)
{
    GameExpectation* e = expectationFor(entryPath);
    if (!e)
        return; // no entry can have that name: the edit cannot write it either
    e->meant.added.push_back(std::move(blockPath));
}

void ArchiveEditContext::expectGameBlocksRemoved(const QString& entryPath, std::size_t begin, std::size_t end)
{
    GameExpectation* e = expectationFor(entryPath);
    if (!e)
        return; // no entry can have that name: the edit cannot write it either
    e->meant.removed.push_back({begin, end});
}

std::optional<QString> ArchiveEditContext::gameReadsOtherwise() const
{
    GameCheckResult result = gameCheck()();
    for (const QString& line : std::as_const(result.log))
        windows::DebugLog(line);
    return std::move(result.otherwise);
}

std::function<ArchiveEditContext::GameCheckResult()> ArchiveEditContext::gameCheck() const
{
    struct File {
        QString entryPath;
        const platform::GameEdit* meant;
        bool written;
        std::string_view now;                                 // the bytes written, when written
        std::shared_ptr<const std::vector<std::uint8_t>> old; // the file before the edit
    };
    std::vector<File> files;
    for (const auto& [folded, expected] : m_gameExpectations) {
        // A file the edit takes out of the archive reads as nothing; one it does not write
        // reads as before. The readings are of the bytes where they are, not of copies.
        const auto change = m_changes.find(folded);
        const bool written = change != m_changes.end();
        if (!written && !find(expected.entryPath))
            continue;
        File file{expected.entryPath, &expected.meant, written,
                  written && change->second.bytes ? std::string_view(*change->second.bytes) : std::string_view(),
                  nullptr};
        const long index = fileIndex(folded);
        if (index >= 0) {
            const auto kept = m_readBefore.find(std::size_t(index));
            if (kept != m_readBefore.end()) {
                file.old = kept->second;
            } else {
                auto data = std::make_shared<std::vector<std::uint8_t>>();
                if (!m_archive.extractAt(std::size_t(index), *data, ReadLimit))
                    continue; // the edit itself read it; a second reading failing says nothing of the game
                file.old = std::move(data);
            }
        }
        files.push_back(std::move(file));
    }
    return [files = std::move(files)] {
        GameCheckResult result;
        for (const File& file : files) {
            const std::string_view before =
                file.old ? std::string_view(reinterpret_cast<const char*>(file.old->data()), file.old->size())
                         : std::string_view();
            // A large file written anew is read on a thread of its own beside the old one.
            std::future<platform::GameReading> reading;
            if (file.now.size() >= AsideFrom)
                reading = std::async(std::launch::async, [bytes = file.now] { return platform::ReadAsTheGame(bytes); });
            const platform::GameReading old = platform::ReadAsTheGame(before);
            if (old.refused)
                // What the game reads of it is not known: the edit must make it read what it meant.
                result.log << QStringLiteral("the game refuses ") + file.entryPath +
                                  QStringLiteral(" before the edit (") + platform::decode1252(old.refusal) +
                                  QLatin1Char(')');
            const platform::GameReading now = reading.valid() ? reading.get()
                                              : file.written  ? platform::ReadAsTheGame(file.now)
                                                              : platform::ReadAsTheGame(before);
            if (const std::optional<std::string> otherwise = platform::GameReadsOtherwise(old, now, *file.meant)) {
                result.otherwise = QStringLiteral("after this edit, in its file ") + file.entryPath +
                                   QStringLiteral(", ") + platform::decode1252(*otherwise);
                result.file = file.entryPath;
                break;
            }
        }
        return result;
    };
}

void TellGameReadingRefusal(GameReadingRefusals* into, const QString& archiveName, const QString& file,
                            const QString& reason)
{
    windows::DebugLog(QStringLiteral("archive edit of ") + archiveName + QStringLiteral(" refused: ") + reason);
    if (into) {
        ++into->m_count;
        const QString line = archiveName + QStringLiteral(": ") + reason;
        if (into->m_told.isEmpty()) {
            into->m_firstArchive = archiveName;
            into->m_firstReason = reason;
        }
        if (!into->m_told.contains(line)) {
            into->m_told << line;
            into->m_archives << archiveName;
            into->m_files << GameReadingRefusals::fileKey(archiveName, file);
        }
        return;
    }
    windows::showCritical(nullptr, boxText(archiveName, reason), Title);
}

void GameReadingRefusals::noteArchiveChanged(const QString& archiveName, const QStringList& files)
{
    if (!changed(archiveName))
        m_changed << platform::lower1252(archiveName);
    for (const QString& file : files)
        m_filesChanged.insert(fileKey(archiveName, file));
}

QString GameReadingRefusals::fileKey(const QString& archiveName, const QString& file)
{
    // Folded as the edits key their changes, so that the refused file and a changed one meet.
    const std::optional<std::string> folded = ArchiveEditContext::foldedPath(file);
    return platform::lower1252(archiveName) + QLatin1Char('|') + (folded ? platform::decode1252(*folded) : file);
}

bool GameReadingRefusals::changed(const QString& archiveName) const
{
    return m_changed.contains(platform::lower1252(archiveName));
}

QString GameReadingRefusals::summary(const QString& command) const
{
    if (m_told.isEmpty())
        return {};
    const QString because = QStringLiteral(", because the game would not read the edited file as meant (it reads the "
                                           "file otherwise than Varnholt's check; edit it by hand):");
    const bool anyChanged = std::any_of(m_archives.begin(), m_archives.end(),
                                        [this](const QString& archiveName) { return changed(archiveName); });
    if (!anyChanged) {
        QSet<QString> archives;
        for (const QString& archiveName : m_archives)
            archives.insert(platform::lower1252(archiveName));
        const qsizetype n = archives.size();
        return command +
               (n == 1 ? QStringLiteral(" left 1 archive unchanged")
                       : QStringLiteral(" left %1 archives unchanged").arg(n)) +
               because + QLatin1Char('\r') + m_told.join(QLatin1Char('\r'));
    }
    // Another edit of an archive was made: the files are what stayed as they were, unless
    // another edit changed one of them too; then the changes are what was not made.
    const qsizetype n = QSet<QString>(m_files.begin(), m_files.end()).size();
    bool fileChanged = false;
    QStringList lines;
    for (qsizetype i = 0; i < m_told.size(); ++i) {
        const QString& archiveName = m_archives.at(i);
        QString line = m_told.at(i);
        if (!changed(archiveName)) {
            line += QStringLiteral("; ") + archiveName + QStringLiteral(" was not changed");
        } else {
            line += QStringLiteral("; the other changes to ") + archiveName + QStringLiteral(" were made");
            if (m_filesChanged.contains(m_files.at(i))) {
                line += QStringLiteral(", to this file too");
                fileChanged = true;
            }
        }
        lines << line;
    }
    const qsizetype edits = m_told.size();
    const QString head = fileChanged ? (edits == 1 ? QStringLiteral(" could not make 1 change")
                                                   : QStringLiteral(" could not make %1 changes").arg(edits))
                         : n == 1    ? QStringLiteral(" left 1 file unchanged")
                                     : QStringLiteral(" left %1 files unchanged").arg(n);
    return command + head + because + QLatin1Char('\r') + lines.join(QLatin1Char('\r'));
}

void GameReadingRefusals::tell(QWidget* parent, const QString& command) const
{
    if (m_told.size() == 1 && !changed(m_firstArchive))
        windows::showCritical(parent, boxText(m_firstArchive, m_firstReason), Title);
    else if (!m_told.isEmpty())
        windows::showCritical(parent, summary(command), QStringLiteral("Edits refused"));
}

} // namespace archive
