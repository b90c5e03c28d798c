#pragma once
// Base of the build-menu window tests: the fixing tests' records and pictures, with the
// build-menu windows unloaded before and after each test.

#include "support/FixingTestBase.h"

#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/ListOfUnits.h"
#include "buildmenus/MenuImage.h"
#include "buildmenus/SelectBMUnit.h"

#include "windows/ListUtil.h"

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <string>

namespace buildmenus_tests {

using namespace fixing_tests;

// Every build-menu window unloaded, so the next use starts from its design state.
inline void unloadBuildMenuWindows()
{
    buildmenus::ListOfUnits::unload();
    buildmenus::SelectBMUnit::unload();
    buildmenus::FreeBuildIDs::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class BuildMenusTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        unloadBuildMenuWindows();
    }
    void TearDown() override
    {
        unloadBuildMenuWindows();
        FixingTest::TearDown();
    }

    // A file of the work folder (subfolder in upper case, as start-up makes them).
    void writeWorkFile(const char* subfolder, const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(workFolder() / subfolder / name, std::ios::binary);
        out << bytes;
    }
    bool workFileExists(const char* subfolder, const std::string& name) const
    {
        return std::filesystem::exists(workFolder() / subfolder / name);
    }

    // The middle colour of the stock pictures, to tell them from build pictures.
    static QColor greyBox() { return shown(buildmenus::FreeBuildIDs::instance()->greybox()); }
};

} // namespace buildmenus_tests
