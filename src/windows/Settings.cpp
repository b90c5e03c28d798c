/*
 * Moves option values between the settings store and their holders. OptionControls pairs each
 * Preferences option's key with its control, and loading walks that table in order. Saving walks
 * settings::SaveOrder and sends each key to its holder: a global, the main window's geometry, or
 * the control found by optionOf. SaveSettings then syncs the store, warns once for each distinct
 * failure, and runs LoadSettings so the holders show what was written.
 */
#include "windows/Settings.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace windows {

namespace {

// The options of the Preferences window, each with the control that holds it, in the
// order they are loaded: loading runs the controls' handlers, and of a pair of option
// buttons both stored "True" the one loaded second is left selected.
struct OptionControl {
    // optionOf compares this by address, so each row must point at the key object itself.
    const settings::Key* key;
    // loadOption and saveOption cast the result to QLineEdit for a Text key and to QAbstractButton
    // otherwise, so a row's control must match its key's form.
    QWidget* (*control)(const Preferences*);
};

// ver30plus/below30 and newidyes/newidno load their second button last, while soundsno/soundsyes
// load Yes last. If both buttons of a pair are stored True, that last one stays selected.
constexpr OptionControl OptionControls[] = {
    {&settings::IsVersion30Plus, [](const Preferences* p) -> QWidget* { return p->ver30plus(); }},
    {&settings::IsVersion30Minus, [](const Preferences* p) -> QWidget* { return p->below30(); }},
    {&settings::EditCavedogUnits, [](const Preferences* p) -> QWidget* { return p->editcavedog(); }},
    {&settings::EnableFixing, [](const Preferences* p) -> QWidget* { return p->enablefixing(); }},
    {&settings::WriteCommentOldID, [](const Preferences* p) -> QWidget* { return p->WriteInfo(); }},
    {&settings::MakeBackups, [](const Preferences* p) -> QWidget* { return p->makebackups(); }},
    {&settings::ShowFixedBoxYes, [](const Preferences* p) -> QWidget* { return p->newidyes(); }},
    {&settings::ShowFixedBoxNo, [](const Preferences* p) -> QWidget* { return p->newidno(); }},
    {&settings::SkipBYWarning, [](const Preferences* p) -> QWidget* { return p->SkipBY(); }},
    {&settings::SoundsNo, [](const Preferences* p) -> QWidget* { return p->soundsno(); }},
    {&settings::SoundsYes, [](const Preferences* p) -> QWidget* { return p->soundsyes(); }},
    {&settings::AdvancedHPIFunctions, [](const Preferences* p) -> QWidget* { return p->AdvHPI(); }},
    {&settings::NoMiniProgressBar, [](const Preferences* p) -> QWidget* { return p->noMiniProg(); }},
    {&settings::DisablePurgeLog, [](const Preferences* p) -> QWidget* { return p->nopurgelog(); }},
    {&settings::DisplayPictures, [](const Preferences* p) -> QWidget* { return p->Nicepics(); }},
    {&settings::ProxyPort, [](const Preferences* p) -> QWidget* { return p->proxyPort(); }},
    {&settings::UseProxy, [](const Preferences* p) -> QWidget* { return p->usePoxy(); }},
    {&settings::ProxyServer, [](const Preferences* p) -> QWidget* { return p->proxyServer(); }},
    {&settings::NoHistory, [](const Preferences* p) -> QWidget* { return p->NoHistory(); }},
};

// The row of key. A key that is no option of the window is a fault in the program: it
// stops here, naming the key, in every build.
const OptionControl& optionOf(const settings::Key& key)
{
    for (const OptionControl& c : OptionControls)
        if (c.key == &key)
            return c;
    // qFatal ends the program, so a caller never gets a row back for an unknown key.
    qFatal("Setting \"%s\" is no option of the Preferences window", key.name);
}

// The field of the main window's geometry that each coordinate holds.
struct GeometryField {
    const settings::Key* key;
    // A pointer to member: g.*field reads or writes that coordinate of a TwipGeometry, so
    // LoadSettings and SaveSettings share one table.
    double windows::TwipGeometry::*field;
};

const GeometryField GeometryFields[] = {
    {&settings::WindowX, &windows::TwipGeometry::left},
    {&settings::WindowY, &windows::TwipGeometry::top},
    {&settings::WindowWidth, &windows::TwipGeometry::width},
    {&settings::WindowHeight, &windows::TwipGeometry::height},
};

// Shows in its control the option's stored value or, with fromStore false, its default.
void loadOption(const Preferences* prefs, const OptionControl& option, bool fromStore)
{
    const settings::Key& key = *option.key;
    QWidget* w = option.control(prefs);
    // A text option's default is the key's defaultValue read as Latin-1; a switch's default comes
    // from settings::defaultSwitch.
    if (key.form == settings::Form::Text)
        static_cast<QLineEdit*>(w)->setText(fromStore ? settings::readText(key)
                                                      : QString::fromLatin1(key.defaultValue));
    else
        static_cast<QAbstractButton*>(w)->setChecked(fromStore ? settings::readSwitch(key)
                                                               : settings::defaultSwitch(key));
}

void saveOption(const Preferences* prefs, const settings::Key& key)
{
    // Looks the key up through optionOf, so a key with no row stops the program here.
    QWidget* w = optionOf(key).control(prefs);
    if (key.form == settings::Form::Text)
        settings::writeText(key, static_cast<QLineEdit*>(w)->text());
    else
        settings::writeSwitch(key, static_cast<QAbstractButton*>(w)->isChecked());
}

// The failure last told to the user: the same one is not told again (every save after the
// Preferences' OK, such as the one at exit, would repeat it) until a save works.
QString& toldUnsaved()
{
    static QString told;
    return told;
}

void tellUnsaved(const platform::SettingsStore& store)
{
    const QString file = store.fileName();
    const QString reason = store.syncFailure();
    const QString failure = file + QLatin1Char('\n') + reason;
    // Matched on file and reason together: the same failure at a later save stays silent, while a
    // new file or reason is told.
    if (failure == toldUnsaved())
        return;
    toldUnsaved() = failure;
    DebugLog(QStringLiteral("settings not saved to ") + file + QStringLiteral(": ") + reason);
    const QString where = file.isEmpty() ? QString() : QStringLiteral(" to \"") + file + QLatin1Char('"');
    showWarning(nullptr,
                QStringLiteral("Your settings cannot be saved") + where + QStringLiteral(":\r") +
                    (reason.isEmpty() ? QStringLiteral("the system gave no reason") : reason) +
                    QStringLiteral("\r\rThey stay in use until Varnholt ends, and are lost then."),
                QStringLiteral("Settings not saved"));
}

} // namespace

void LoadSetting(const settings::Key& key) { loadOption(Preferences::instance(), optionOf(key), true); }

void ShowOptionDefaults(Preferences* prefs)
{
    for (const OptionControl& c : OptionControls)
        loadOption(prefs, c, false);
}

void LoadSettings()
{
    Preferences* prefs = Preferences::instance();
    windows::MainWindowLink* main = windows::mainWindowLink();

    gamedata::HPIViewPath = settings::readText(settings::HPIViewPath);
    // SaveSettings writes the global back, not this field's text.
    prefs->hpiview()->setText(gamedata::HPIViewPath);

    for (const OptionControl& c : OptionControls)
        loadOption(prefs, c, true);

    // Geometry is applied only when there is a main window in its normal state; otherwise the
    // window keeps its current place.
    if (main && main->isNormalState()) {
        windows::TwipGeometry g;
        for (const GeometryField& f : GeometryFields) {
            double v = settings::readTwips(*f.key);
            // A window needs a size: nothing or less is unusable.
            const bool isSize = f.field == &windows::TwipGeometry::width || f.field == &windows::TwipGeometry::height;
            // 15 twips is one pixel at 96 dpi (1440 twips per inch). A stored width or height
            // under that is replaced by the key's default, read as a number.
            if (isSize && v < 15)
                v = QString::fromLatin1(f.key->defaultValue).toDouble();
            g.*f.field = v;
        }
        main->setGeometryTwips(windows::BringOnScreen(g));
    }

    // Only the exact text "True" turns debug mode on; any other text means off.
    const bool debug = settings::readText(settings::DebugMode) == QLatin1String("True");
    if (main)
        main->setDebugModeChecked(debug);
    gamedata::DebugMode = debug;

    DebugLog(QStringLiteral("settings loaded and implemented"));
}

QStringList SettingsSaveOrder()
{
    QStringList keys;
    for (const settings::Key* k : settings::SaveOrder)
        keys << k->text();
    return keys;
}

void SaveSettings()
{
    Preferences* prefs = Preferences::instance();
    windows::MainWindowLink* main = windows::mainWindowLink();
    const windows::TwipGeometry g = main ? main->geometryTwips() : windows::TwipGeometry{};
    // Without a main window the check mark cannot be read, so the global's current value is saved.
    const bool debug = main ? main->debugModeChecked() : gamedata::DebugMode;

    for (const settings::Key* key : settings::SaveOrder) {
        if (key == &settings::TADir) {
            // Written without its last character, so a 10-character value is stored as its first
            // 9; an empty value is stored empty.
            settings::writeText(*key, gamedata::TADir.isEmpty() ? QString()
                                                                : gamedata::TADir.left(gamedata::TADir.size() - 1));
        } else if (key == &settings::HPIViewPath) {
            settings::writeText(*key, gamedata::HPIViewPath);
        } else if (key == &settings::DebugMode) {
            settings::writeText(*key, debug ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (key->form == settings::Form::Twips) {
            if (!main)
                continue; // no main window: its stored place stays as it was
            for (const GeometryField& f : GeometryFields)
                if (f.key == key)
                    settings::writeTwips(*key, g.*f.field);
        } else {
            // Every remaining key must be a Preferences option; any other key stops the program in
            // optionOf.
            saveOption(prefs, *key);
        }
    }
    platform::SettingsStore& store = platform::settings();
    // A successful sync forgets the last failure, so a later failure, even an identical one, is
    // told again.
    if (store.sync())
        toldUnsaved().clear();
    else
        tellUnsaved(store);

    // Reloading puts the written values back into every holder and applies the main window's
    // geometry again through BringOnScreen.
    LoadSettings();
}

} // namespace windows
