#include "archive/GameReadingCheck.h"

#include "archive/ArchiveEdit.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"

namespace archive {

namespace {

GameReadingRefusals* s_gathering = nullptr; // the outermost that lives

const QString Title = QStringLiteral("Edit refused");

QString boxText(const QString& archiveName, const QString& reason)
{
    return QStringLiteral("The archive ") + archiveName + QStringLiteral(" was not changed: ") + reason +
           QStringLiteral(". The game reads the file otherwise than Varnholt's check; edit it by hand.");
}

} // namespace

void ArchiveEditContext::expectGameValue(const QString& entryPath, std::vector<std::string> blockPath, std::string key,
                                         std::string value)
{
    GameExpectation& e = m_gameExpectations[platform::encode1252(platform::lower1252(entryPath))];
    e.entryPath = entryPath;
    e.values.push_back({std::move(blockPath), std::move(key), std::move(value)});
}

void ArchiveEditContext::expectGameBlock(const QString& entryPath, std::vector<std::string> blockPath)
{
    GameExpectation& e = m_gameExpectations[platform::encode1252(platform::lower1252(entryPath))];
    e.entryPath = entryPath;
    e.blocks.push_back(std::move(blockPath));
}

std::optional<QString> ArchiveEditContext::gameReadsOtherwise() const
{
    for (const auto& [folded, expected] : m_gameExpectations) {
        // Where the edit does not write the file, there is nothing to compare.
        std::string after;
        if (!find(expected.entryPath) || !read(expected.entryPath, after, nullptr))
            continue;
        std::string before;
        QString path = expected.entryPath;
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        while (path.startsWith(QLatin1Char('\\')))
            path.remove(0, 1);
        const long index = fileIndex(hpi::foldCase(platform::encode1252(path)));
        if (index >= 0) {
            std::vector<std::uint8_t> data;
            if (!m_archive.extractAt(std::size_t(index), data, ReadLimit))
                continue; // the edit itself read it; a second reading failing says nothing of the game
            before.assign(reinterpret_cast<const char*>(data.data()), data.size());
        }
        const platform::GameReading old = platform::ReadAsTheGame(before);
        if (old.refused) {
            // The game cannot read it as it is: the edit goes ahead as it always did.
            windows::DebugLog(QStringLiteral("the game refuses ") + expected.entryPath + QStringLiteral(" already (") +
                              platform::decode1252(old.refusal) + QLatin1Char(')'));
            continue;
        }
        const std::optional<std::string> otherwise =
            platform::GameReadsOtherwise(old, platform::ReadAsTheGame(after), expected.values, expected.blocks);
        if (otherwise)
            return QStringLiteral("after this edit, in its file ") + expected.entryPath + QStringLiteral(", ") +
                   platform::decode1252(*otherwise);
    }
    return std::nullopt;
}

void TellGameReadingRefusal(const QString& archiveName, const QString& reason)
{
    windows::DebugLog(QStringLiteral("archive edit of ") + archiveName + QStringLiteral(" refused: ") + reason);
    if (s_gathering) {
        ++s_gathering->m_count;
        const QString line = archiveName + QStringLiteral(": ") + reason;
        if (!s_gathering->m_told.contains(line))
            s_gathering->m_told << line;
        return;
    }
    windows::showCritical(nullptr, boxText(archiveName, reason), Title);
}

GameReadingRefusals::GameReadingRefusals()
{
    if (!s_gathering)
        s_gathering = this;
}

GameReadingRefusals::~GameReadingRefusals()
{
    if (s_gathering == this)
        s_gathering = nullptr;
}

QString GameReadingRefusals::summary(const QString& command) const
{
    if (m_told.isEmpty())
        return {};
    const qsizetype n = m_told.size();
    return command +
           (n == 1 ? QStringLiteral(" left 1 archive unchanged")
                   : QStringLiteral(" left %1 archives unchanged").arg(n)) +
           QStringLiteral(", because the game would not read the edited file as the fix meant (it reads the file "
                          "otherwise than Varnholt's check; edit it by hand):") +
           QLatin1Char('\r') + m_told.join(QLatin1Char('\r'));
}

} // namespace archive
