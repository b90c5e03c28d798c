#pragma once
// Base of the orphan detector and advanced operation tests: the check chain's test base,
// the game's built-in name lists, sounds and backups on, and every window of the tools
// unloaded before and after each test.
#include "support/ChainTestBase.h"

#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "archive/ArchiveEdit.h"
#include "gamedata/BuiltinLists.h"
#include "tools/AdvHPITools.h"
#include "tools/OrphanChecker.h"
#include "tools/WeaponSelector.h"

#include <QCheckBox>

#include <filesystem>
#include <map>
#include <string>

namespace tools_tests {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;

class ToolsTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        unloadTools();
        gamedata::FillMapEffects();
        gamedata::FillOfficialArchives();
        settings.values["Precache"] = "No";
        windows::Preferences::instance()->makebackups()->setChecked(true);
    }
    void TearDown() override
    {
        archive::setEditStepProbe({});
        unloadTools();
        ChainTestBase::TearDown();
    }
    static void unloadTools()
    {
        tools::WeaponSelector::unload();
        tools::OrphanChecker::unload();
        tools::AdvHPITools::unload();
        windows::ProgressOMeter::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lists the archives, reads all data and checks the conflicts, as "&Auto Check" does.
    void readData() { check(); }

    std::map<std::string, std::string> contents(const std::string& archive) const
    {
        return fixtures::readArchive(game(archive));
    }
};

inline QStringList lines(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

} // namespace tools_tests
