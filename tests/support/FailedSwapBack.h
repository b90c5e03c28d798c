#pragma once
// The first archive written from now (the archive of the first edit, or in a run of edits the
// first the run writes) is found replaced by another program's file as its new archive goes in
// place, and the swap back fails: the new archive stands without the edit being done. Every
// edit, and every write of a run, is noted by its archive. Tests of commands that run many
// edits use it to see how they end at that box.
#include "TempDir.h"
#include "archive/ArchiveEdit.h"
#include "platform/ExchangeFiles.h"

#include <QString>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace chain_tests {

class FailedSwapBack {
public:
    explicit FailedSwapBack(std::filesystem::path gameFolder)
        : m_gameFolder(std::move(gameFolder))
    {
        archive::setEditStepProbe([this](archive::EditStep step, const QString& path) {
            if (step == archive::EditStep::Extract)
                edited.push_back(path.toStdString());
            if (step != archive::EditStep::Replace || replaced)
                return;
            replaced = true;
            fixtures::writeFile(m_gameFolder / "other", "another program's archive");
            std::filesystem::rename(m_gameFolder / "other", edited.front());
            platform::setExchangeFailure(2, EIO); // the swap back
        });
    }
    ~FailedSwapBack()
    {
        archive::setEditStepProbe({});
        platform::setExchangeFailure(0, 0);
    }
    FailedSwapBack(const FailedSwapBack&) = delete;
    FailedSwapBack& operator=(const FailedSwapBack&) = delete;

    // Whether the file system of folder can swap two names in one step; where it cannot,
    // there is no swap back to fail.
    static bool possibleIn(const std::filesystem::path& folder)
    {
        fixtures::writeFile(folder / "swap-a", "a");
        fixtures::writeFile(folder / "swap-b", "b");
        const bool swapped =
            platform::exchangeFiles(QString::fromStdString((folder / "swap-a").string()),
                                    QString::fromStdString((folder / "swap-b").string())) == platform::Exchange::Done;
        std::filesystem::remove(folder / "swap-a");
        std::filesystem::remove(folder / "swap-b");
        return swapped;
    }

    std::vector<std::filesystem::path> edited;
    bool replaced = false;

private:
    std::filesystem::path m_gameFolder;
};

} // namespace chain_tests
