// The README tells packagers where the update server is set; its example, written into
// the settings file it names, must be what the program reads.

#include "support/UpdateTestBase.h"

#include "platform/RealPlatform.h"
#include "settings/SettingKeys.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

using namespace update_tests;
using namespace update;

namespace {

struct ReadmeExample {
    QString settingsFile; // the file the README names, below the user's configuration folder
    QString ini;          // the example, as the user would write it
    QString server;       // the server it names
};

// The README's settings file (`~/.config/....ini`) and its indented example that starts
// with a section line and sets UpdateServer.
ReadmeExample readmeExample()
{
    QFile file(QStringLiteral(VRNH_TEST_DATA "/../README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ReadmeExample example;
    for (const QString& line : lines) {
        const qsizetype start = line.indexOf(QLatin1String("`~/.config/"));
        if (start < 0 || !example.settingsFile.isEmpty())
            continue;
        const qsizetype end = line.indexOf(QLatin1Char('`'), start + 1);
        if (end > start)
            example.settingsFile = line.mid(start + 11, end - start - 11);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("    [")))
            continue;
        QStringList block;
        for (qsizetype j = i; j < lines.size() && lines[j].startsWith(QLatin1String("    ")); ++j)
            block << lines[j].mid(4);
        for (const QString& line : block) {
            if (line.startsWith(QLatin1String("UpdateServer=")))
                example.server = line.mid(13).trimmed();
        }
        if (!example.server.isEmpty()) {
            example.ini = block.join(QLatin1Char('\n')) + QLatin1Char('\n');
            break;
        }
    }
    return example;
}

class UpdateServerSettingTest : public UpdateTestBase {};

TEST_F(UpdateServerSettingTest, TheReadmesExampleIsWhatTheProgramReads)
{
    const ReadmeExample example = readmeExample();
    ASSERT_TRUE(example.settingsFile.endsWith(QLatin1String(".ini"))) << example.settingsFile.toStdString();
    ASSERT_FALSE(example.server.isEmpty()) << "no example that sets UpdateServer";
    ASSERT_NE(example.server, QString::fromLatin1(settings::UpdateServer.defaultValue));

    // The user's configuration folder is the test's own.
    fixtures::TempFolder config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, text(config.path()));
    fixtures::writeFile(config.path() / example.settingsFile.toStdString(), example.ini.toStdString());

    // The store the program installs at start.
    platform::IniSettingsStore store;
    platform::SettingsStore* const memory = platform::services().settings;
    platform::services().settings = &store;
    const QString read = update::UpdateServer();
    const QString shown = ActiveUpdateFrm::instance()->Label3()->text();
    ActiveUpdateFrm::unload();
    platform::services().settings = memory;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));

    EXPECT_EQ(read.toStdString(), example.server.toStdString());
    EXPECT_EQ(shown.toStdString(), "Finding site: " + example.server.toStdString());
}

} // namespace
