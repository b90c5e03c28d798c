#pragma once
// Tests that run the chain through to its fixes: the game's own archives are known, nothing
// is precached and backups are made; each test says whether the program picks the new
// numbers and whether a fix leaves its note. The fixes' windows are unloaded after each test.
#include "support/ChainTestBase.h"

#include "fixing/AutoFixer.h"
#include "fixing/FixPipeline.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "gamedata/GameData.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

namespace chain_tests {

class FixChainTestBase : public ChainTestBase {
protected:
    // The SetUp of a fixing test.
    void setUpFixes(bool newIds, bool writeInfo)
    {
        ChainTestBase::SetUp();
        fixing::ConflictResolved::unload();
        gamedata::FillOfficialArchives();
        settings.values["Precache"] = "No";
        windows::Preferences::instance()->newidyes()->setChecked(newIds);
        windows::Preferences::instance()->makebackups()->setChecked(true);
        windows::Preferences::instance()->WriteInfo()->setChecked(writeInfo);
    }

    // Every "fixed" box is read into fixedBox (its three texts) and closed with its button.
    void readFixedBoxes()
    {
        modal.whileShown = [this](QWidget* w) {
            if (auto* box = qobject_cast<fixing::ConflictResolved*>(w)) {
                fixedBox = {box->Text1()->text(), box->Text2()->text(), box->Text3()->text()};
                box->Command1()->click();
            }
        };
    }

    void TearDown() override
    {
        fixing::AutoFixer::unload();
        fixing::SelectNewMenu::unload();
        fixing::ConflictResolved::unload();
        windows::ProgressOMeter::unload();
        gamedata::AutoFixing = 0;
        ChainTestBase::TearDown();
    }

    QStringList fixedBox;
};

} // namespace chain_tests
