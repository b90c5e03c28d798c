#pragma once
// Fixture of the tests that work in the work folder: "VRNH" inside a temporary
// folder, marked and held as start-up leaves it and set as TempDir for the test.

#include "CoreWindowFixture.h"

#include "TempDir.h"
#include "files/FileServices.h"

#include <filesystem>
#include <set>
#include <string>

inline QString text(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

class WorkFolderTest : public CoreWindowTest {
protected:
    void SetUp() override
    {
        CoreWindowTest::SetUp();
        m_savedTempDir = gamedata::TempDir;
        std::filesystem::create_directories(work);
        std::filesystem::permissions(work, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        gamedata::TempDir = text(work) + "/";
        ASSERT_TRUE(files::CreateWorkFolderMarker(gamedata::TempDir));
        ASSERT_TRUE(files::HoldWorkFolder(gamedata::TempDir));
    }
    void TearDown() override
    {
        files::LetGoOfWorkFolder();
        gamedata::TempDir = m_savedTempDir;
        CoreWindowTest::TearDown();
    }

    // Every file and folder under folder, relative, '/'-separated.
    static std::set<std::string> tree(const std::filesystem::path& folder)
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            names.insert(std::filesystem::relative(e.path(), folder).generic_string());
        return names;
    }

    fixtures::TempFolder root;
    std::filesystem::path work = root.path() / "VRNH";

private:
    QString m_savedTempDir;
};
