#include "support/CoreWindowFixture.h"

#include "TempDir.h"
#include "platform/RealPlatform.h"
#include "windows/MainWindowLink.h"
#include "windows/Settings.h"
#include "windows/Sounds.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

using namespace gamedata;
using namespace windows;

namespace {

// A settings store that also records the order of its writes.
class OrderedSettings : public testing_platform::MemorySettings {
public:
    // Keys in the order they were written, duplicates kept.
    QStringList writes;
    void setValue(const QString& key, const QString& value) override
    {
        writes << key;
        // Delegating keeps the values in the base store, which the test reads as store.values.
        MemorySettings::setValue(key, value);
    }
};

class SettingsTest : public StandInMainWindowTest {
protected:
    void SetUp() override
    {
        StandInMainWindowTest::SetUp();
        // toggled fires on every change of the check mark. A count still at zero after a load that
        // changed the mark shows the load set it without running the debug command.
        QObject::connect(debugmode, &QAction::toggled, [this] { ++debugCommands; });
    }

    // A snapshot of every checkable button as name=0/1, plus the three text fields, in
    // findChildren order. Two snapshots from one run compare equal only if every option matches.
    QStringList controlStates()
    {
        Preferences* p = Preferences::instance();
        QStringList out;
        for (QAbstractButton* b : p->findChildren<QAbstractButton*>())
            if (b->isCheckable())
                out << b->objectName() + "=" + (b->isChecked() ? "1" : "0");
        out << "hpiview=" + p->hpiview()->text() << "proxyServer=" + p->proxyServer()->text()
            << "proxyPort=" + p->proxyPort()->text();
        return out;
    }

    int debugCommands = 0;
};

TEST_F(SettingsTest, EmptyStoreLoadsTheDefaults)
{
    Preferences* p = Preferences::instance();
    // Non-default values are set first so the test shows the load overwrites them rather than
    // leaving them.
    p->hpiview()->setText("Not specified");
    DebugMode = true;
    debugmode->setChecked(true);
    debugCommands = 0;

    LoadSettings();

    EXPECT_EQ(p->hpiview()->text(), "");
    EXPECT_EQ(HPIViewPath, "");
    EXPECT_TRUE(p->ver30plus()->isChecked());
    EXPECT_FALSE(p->below30()->isChecked());
    EXPECT_FALSE(p->editcavedog()->isChecked());
    EXPECT_TRUE(p->enablefixing()->isChecked());
    EXPECT_TRUE(p->WriteInfo()->isChecked());
    EXPECT_TRUE(p->makebackups()->isChecked());
    EXPECT_TRUE(p->newidyes()->isChecked());
    EXPECT_FALSE(p->newidno()->isChecked());
    EXPECT_FALSE(p->SkipBY()->isChecked());
    EXPECT_TRUE(p->soundsyes()->isChecked());
    EXPECT_FALSE(p->soundsno()->isChecked());
    EXPECT_FALSE(p->AdvHPI()->isChecked());
    EXPECT_FALSE(advhpifunctions->isVisible());
    EXPECT_FALSE(p->noMiniProg()->isChecked());
    EXPECT_FALSE(p->nopurgelog()->isChecked());
    EXPECT_TRUE(p->Nicepics()->isChecked());
    EXPECT_FALSE(p->usePoxy()->isChecked());
    EXPECT_FALSE(p->proxyServer()->isEnabled());
    EXPECT_EQ(p->proxyServer()->text(), "");
    EXPECT_EQ(p->proxyPort()->text(), "");
    EXPECT_FALSE(p->NoHistory()->isChecked());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(69, 77)); // 1035, 1155 twips
    EXPECT_EQ(window->size(), QSize(721, 455));              // 10815, 6825 twips
    EXPECT_FALSE(DebugMode);
    EXPECT_FALSE(debugmode->isChecked());
    EXPECT_EQ(debugCommands, 0); // the check mark changes without running the command
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(sound.paths.isEmpty());
    EXPECT_TRUE(settings.values.isEmpty()); // loading writes nothing
}

TEST_F(SettingsTest, SaveWritesEveryKeyInOrderAndLoadsItBack)
{
    OrderedSettings store;
    platform::Services s = platform::services();
    // Only the settings service is swapped; the others stay as the fixture installed them.
    s.settings = &store;
    platform::install(s);

    Preferences* p = Preferences::instance();
    // Stored as "/games/ta", losing the trailing slash.
    TADir = "/games/ta/";
    HPIViewPath = "/usr/local/bin/hpiview";
    p->hpiview()->setText(HPIViewPath);
    p->below30()->setChecked(true);
    p->editcavedog()->setChecked(true);
    p->enablefixing()->setChecked(false);
    p->WriteInfo()->setChecked(false);
    p->makebackups()->setChecked(false);
    p->newidno()->setChecked(true);
    p->SkipBY()->setChecked(true);
    p->soundsno()->setChecked(true);
    p->AdvHPI()->setChecked(true);
    p->noMiniProg()->setChecked(true);
    p->nopurgelog()->setChecked(true);
    p->Nicepics()->setChecked(false);
    p->usePoxy()->setChecked(true);
    p->proxyServer()->setText("proxy.example");
    p->proxyPort()->setText("8080");
    p->NoHistory()->setChecked(true);
    debugmode->setChecked(true);
    // 30, 40 pixels become 450, 600 twips; 500 x 300 becomes 7500 x 4500.
    window->move(30, 40);
    window->resize(500, 300);
    const QStringList before = controlStates();

    SaveSettings();

    // Joined strings give a readable diff when the order differs.
    EXPECT_EQ(store.writes.join('|').toStdString(), SettingsSaveOrder().join('|').toStdString());
    // 26 writes equal the 26 expected keys, so no key is written twice.
    EXPECT_EQ(store.writes.size(), 26);
    // clang-format off
    const QMap<QString, QString> expected = {
        {"TA Dir", "/games/ta"}, {"HPIView Path", "/usr/local/bin/hpiview"}, {"IsVersion30+", "False"},
        {"IsVersion30-", "True"}, {"Edit Cavedog Units", "1"}, {"Enable Fixing", "0"},
        {"Write comment old ID", "0"}, {"Make Backups", "0"}, {"Debug Mode", "True"},
        {"Show Fixed Box (yes)", "False"}, {"Show Fixed Box (no)", "True"}, {"Skip BY Warning", "1"},
        {"Sounds NO", "True"}, {"Sounds YES", "False"}, {"Advanced HPI Functions", "1"},
        {"No Mini Progress Bar", "1"}, {"Disable purge.log", "1"}, {"Display Pictures", "0"},
        {"Window X", "450"}, {"Window Y", "600"}, {"Window Width", "7500"}, {"Window Height", "4500"},
        {"Use Proxy", "1"}, {"Proxy Server", "proxy.example"}, {"Proxy Port", "8080"}, {"No History", "1"}};
    // clang-format on
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(store.values.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_EQ(store.values.size(), expected.size());
    EXPECT_TRUE(DebugMode); // set again from the check mark
    EXPECT_EQ(controlStates().join(' ').toStdString(), before.join(' ').toStdString());

    // A fresh run loads every value back.
    unloadAll();
    // Cleared so that only the load can restore these values.
    HPIViewPath.clear();
    DebugMode = false;
    debugmode->setChecked(false);
    window->move(0, 0);
    LoadSettings();
    EXPECT_EQ(controlStates().join(' ').toStdString(), before.join(' ').toStdString());
    EXPECT_EQ(HPIViewPath, "/usr/local/bin/hpiview");
    EXPECT_TRUE(DebugMode);
    EXPECT_TRUE(debugmode->isChecked());
    EXPECT_TRUE(advhpifunctions->isVisible());
    EXPECT_EQ(window->pos(), QPoint(30, 40));
    EXPECT_EQ(window->size(), QSize(500, 300));
    EXPECT_TRUE(Preferences::instance()->proxyServer()->isEnabled());
    EXPECT_TRUE(dialogs.messages().empty()); // no confirmation while the window is hidden
}

TEST_F(SettingsTest, SettingsThatCannotBeSavedAreToldOnceWithTheFileAndTheSystemsReason)
{
    // The settings file's folder is a file: no one can write there, whoever runs the test.
    fixtures::TempFolder temp;
    // A file at "config" makes creating config/Varnholt fail with "Not a directory", whatever the
    // permissions of the user running the test.
    fixtures::writeFile(temp / "config", "a file where the settings folder should be");
    const QString file = QString::fromStdString((temp / "config" / "Varnholt" / "Varnholt.ini").string());
    platform::IniSettingsStore store(file);
    platform::Services s = platform::services();
    s.settings = &store;
    platform::install(s);

    Preferences* p = Preferences::instance();
    p->makebackups()->setChecked(false);
    // OK saves and the later save fails for the same reason, so the two failures yield the single
    // box asserted below.
    p->Command1()->click(); // OK
    SaveSettings();         // and Exit saves again

    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join(" | ").toStdString();
    const platform::MessageRequest& box = dialogs.messages().front().request;
    EXPECT_EQ(box.title.toStdString(), "Settings not saved");
    EXPECT_EQ(box.icon, platform::Icon::Warning);
    const QString folder = QString::fromStdString((temp / "config").string());
    // Lines are split with \r; the system's reason names the folder that is a file, not the
    // settings file itself.
    EXPECT_EQ(box.text.toStdString(), "Your settings cannot be saved to \"" + file.toStdString() +
                                          "\":\rNot a directory (the folder \"" + folder.toStdString() +
                                          "\")\r\rThey stay in use until Varnholt ends, and are lost then.");
    EXPECT_FALSE(p->makebackups()->isChecked()) << "the choice stays in use in this run";
}

TEST_F(SettingsTest, AFailedSaveIsToldAgainOnlyWhenItsCauseChangesOrAfterASaveThatWorked)
{
    // The file path appears in the box; syncSucceeds and failure decide each save's outcome in the
    // fake store.
    settings.file = "/home/u/.config/Varnholt/Varnholt.ini";
    struct Step {
        bool saves;
        const char* failure;
        bool told;
    };
    // clang-format off
    const Step steps[] = {
        {false, "Permission denied", true},
        {false, "Permission denied", false},
        {false, "No space left on device", true},
        {true, "", false},
        {false, "No space left on device", true},
    };
    // clang-format on
    std::size_t boxes = 0;
    int i = 0;
    // Trace: the first "Permission denied" is told; the repeat is not; a new cause, "No space left
    // on device", is told; a success is silent; the same cause after that success is told again.
    for (const Step& step : steps) {
        settings.syncSucceeds = step.saves;
        settings.failure = step.failure;
        SaveSettings();
        if (step.told) {
            ++boxes;
            ASSERT_EQ(dialogs.messages().size(), boxes) << "save " << i;
            // The box text includes the system's failure string.
            EXPECT_TRUE(dialogs.messages().back().request.text.contains(step.failure)) << "save " << i;
        }
        EXPECT_EQ(dialogs.messages().size(), boxes) << "save " << i;
        ++i;
    }
}

TEST_F(SettingsTest, DebugModeOnlyForTrue)
{
    const struct {
        std::optional<QString> stored;
        bool on;
    } cases[] = {{"True", true}, {"False", false}, {"", false}, {std::nullopt, false}, {"true", false}, {"1", false}};
    for (const auto& c : cases) {
        settings.values.remove("Debug Mode");
        if (c.stored)
            settings.values["Debug Mode"] = *c.stored;
        LoadSettings();
        EXPECT_EQ(DebugMode, c.on) << c.stored.value_or("(absent)").toStdString();
        EXPECT_EQ(debugmode->isChecked(), c.on);
    }
    // In debug mode the load is logged.
    EXPECT_EQ(Debugger::isLoaded(), true);
    EXPECT_EQ(Debugger::instance()->List1()->item(0)->text(), "settings loaded and implemented");
}

TEST_F(SettingsTest, OptionPairs)
{
    Preferences* p = Preferences::instance();
    // With both keys of a pair true, the key loaded later decides: IsVersion30- after
    // IsVersion30+, the "(no)" box key after "(yes)", and Sounds YES after Sounds NO.
    settings.values = {{"IsVersion30+", "True"},        {"IsVersion30-", "True"}, {"Show Fixed Box (yes)", "True"},
                       {"Show Fixed Box (no)", "True"}, {"Sounds NO", "True"},    {"Sounds YES", "True"}};
    LoadSettings();
    // The second key loaded wins.
    EXPECT_TRUE(p->below30()->isChecked());
    EXPECT_FALSE(p->ver30plus()->isChecked());
    EXPECT_TRUE(p->newidno()->isChecked());
    EXPECT_FALSE(p->newidyes()->isChecked());
    EXPECT_TRUE(p->soundsyes()->isChecked());
    EXPECT_FALSE(p->soundsno()->isChecked());

    settings.values = {
        {"IsVersion30+", "False"}, {"IsVersion30-", "False"}, {"Sounds NO", "False"}, {"Sounds YES", "False"}};
    LoadSettings();
    EXPECT_FALSE(p->ver30plus()->isChecked());
    EXPECT_FALSE(p->below30()->isChecked());
    EXPECT_FALSE(p->soundsyes()->isChecked());
    EXPECT_FALSE(p->soundsno()->isChecked());
    // With neither sound button checked, PlaySound plays nothing.
    PlaySound("button.wav");
    EXPECT_TRUE(sound.paths.isEmpty());
}

TEST_F(SettingsTest, UnusableValuesFallBackToTheirDefaults)
{
    // Window X "abc" falls back to 1035 twips, 69 px. Window Y "1.5e3" is read as 1500 twips, 100
    // px. The negative width and "nan" height fall back to the 721 x 455 default.
    settings.values = {{"IsVersion30+", "maybe"}, {"IsVersion30-", "True"},      {"Enable Fixing", "yes"},
                       {"Make Backups", "2"},     {"Edit Cavedog Units", " 1 "}, {"Sounds YES", "TRUE"},
                       {"Sounds NO", ""},         {"Window X", "abc"},           {"Window Y", "1.5e3"},
                       {"Window Width", "-100"},  {"Window Height", "nan"}};
    LoadSettings();
    Preferences* p = Preferences::instance();
    EXPECT_TRUE(p->below30()->isChecked()); // "maybe" -> True, then "IsVersion30-" True wins
    EXPECT_TRUE(p->enablefixing()->isChecked());
    EXPECT_TRUE(p->makebackups()->isChecked());
    EXPECT_TRUE(p->editcavedog()->isChecked());
    EXPECT_TRUE(p->soundsyes()->isChecked());
    EXPECT_EQ(window->pos(), QPoint(69, 100));
    EXPECT_EQ(window->size(), QSize(721, 455));
}

TEST_F(SettingsTest, WindowOffEveryScreenComesBack)
{
    // Each loaded rectangle must lie inside the primary screen's available area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *x, *y, *w, *h;
    };
    const Case cases[] = {
        {"150000", "150000", "6000", "4500"},   // far right and below
        {"-90000", "1155", "6000", "4500"},     // far left
        {"1e30", "-1e30", "6000", "4500"},      // absurd
        {"1035", "1155", "9000000", "9000000"}, // larger than the screen
    };
    for (const Case& c : cases) {
        settings.values = {{"Window X", c.x}, {"Window Y", c.y}, {"Window Width", c.w}, {"Window Height", c.h}};
        LoadSettings();
        const QRect r(window->pos(), window->size());
        EXPECT_TRUE(screen.contains(r)) << c.x << " " << c.y << " -> " << r.x() << "," << r.y() << " " << r.width()
                                        << "x" << r.height();
    }
    // A window partly off the screen but reachable stays where it was put.
    settings.values = {
        {"Window X", "-1500"}, {"Window Y", "1155"}, {"Window Width", "6000"}, {"Window Height", "4500"}};
    // -1500 twips is -100 px: partly off the screen but reachable, so it is kept. 1155 twips gives
    // 77.
    LoadSettings();
    EXPECT_EQ(window->pos(), QPoint(-100, 77));
}

TEST_F(SettingsTest, MaximizedWindowIsSavedAsItIsAndNotMovedByTheLoad)
{
    window->move(10, 20);
    window->resize(400, 300);
    // A maximized window is saved from its pos and size as they read, without being restored
    // first.
    window->setWindowState(Qt::WindowMaximized);
    const QRect before(window->pos(), window->size());
    settings.values = {{"Window X", "1"}, {"Window Y", "2"}};
    SaveSettings();
    // The stale 1 and 2 are replaced by the pixel values times 15.
    EXPECT_EQ(settings.values["Window X"].toInt(), before.x() * 15);
    EXPECT_EQ(settings.values["Window Y"].toInt(), before.y() * 15);
    EXPECT_EQ(settings.values["Window Width"].toInt(), before.width() * 15);
    EXPECT_EQ(settings.values["Window Height"].toInt(), before.height() * 15);
    EXPECT_EQ(QRect(window->pos(), window->size()), before);

    settings.values["Window X"] = "4500";
    settings.values["Window Width"] = "3000";
    // Loading leaves a maximized window's geometry untouched even when the stored values differ.
    LoadSettings();
    EXPECT_EQ(QRect(window->pos(), window->size()), before);
}

TEST_F(SettingsTest, TaDirIsStoredWithoutItsLastCharacter)
{
    TADir = "/games/ta/";
    SaveSettings();
    // An empty TADir saves as empty rather than failing on the chop.
    EXPECT_EQ(settings.values["TA Dir"], "/games/ta");
    TADir.clear();
    SaveSettings();
    EXPECT_EQ(settings.values["TA Dir"], "");
}

TEST_F(SettingsTest, StartUpWithProxyAndAdvancedFunctionsAsksNothing)
{
    // Loading these options enables the proxy fields and shows advhpifunctions with no message
    // box.
    settings.values = {{"Use Proxy", "1"}, {"Advanced HPI Functions", "1"}, {"Edit Cavedog Units", "1"}};
    LoadSettings();
    Preferences* p = Preferences::instance();
    EXPECT_TRUE(p->proxyServer()->isEnabled());
    EXPECT_TRUE(p->proxyPort()->isEnabled());
    EXPECT_TRUE(advhpifunctions->isVisible());
    EXPECT_TRUE(p->editcavedog()->isChecked());
    EXPECT_TRUE(dialogs.messages().empty());

    settings.values["Use Proxy"] = "0";
    settings.values["Advanced HPI Functions"] = "0";
    LoadSettings();
    EXPECT_FALSE(p->proxyServer()->isEnabled());
    EXPECT_FALSE(advhpifunctions->isVisible());
}

TEST_F(SettingsTest, LoadSettingLoadsOnlyTheOptionOfItsKey)
{
    Preferences* p = Preferences::instance();
    const QStringList before = controlStates();
    settings.values = {{"No Mini Progress Bar", "1"}, {"Skip BY Warning", "1"}, {"Proxy Server", "proxy.example"}};

    // Only this key is applied; Skip BY Warning and Proxy Server stay in the store unused.
    LoadSetting(settings::NoMiniProgressBar);

    EXPECT_TRUE(p->noMiniProg()->isChecked());
    QStringList expected = before;
    // The expected snapshot differs from the earlier one only in noMiniProg.
    expected.replace(expected.indexOf("noMiniProg=0"), "noMiniProg=1");
    EXPECT_EQ(controlStates().join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_EQ(settings.values.size(), 3); // loading writes nothing
}

TEST_F(SettingsTest, LoadSettingOfAKeyThatIsNoOptionStopsAtOnceNamingIt)
{
    // Each death test runs in a fresh copy of this program: forking one that may hold
    // Qt's threads is unsafe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Preferences::instance();
    // A key with no Preferences control aborts the program with a message naming the key's stored
    // text.
    EXPECT_DEATH(LoadSetting(settings::TADir), R"(Setting "TA Dir" is no option of the Preferences window)");
    EXPECT_DEATH(LoadSetting(settings::WindowX), R"(Setting "Window X" is no option of the Preferences window)");
}

} // namespace
