#include "windows/Settings.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The options of the Preferences window, each with the control that holds it, in the
// order they are loaded: loading runs the controls' handlers, and of a pair of option
// buttons both stored "True" the one loaded second is left selected.
struct OptionControl {
    const setting::Key* key;
    QWidget* (*control)(const Preferences*);
};

constexpr OptionControl OptionControls[] = {
    {&setting::IsVersion30Plus, [](const Preferences* p) -> QWidget* { return p->ver30plus(); }},
    {&setting::IsVersion30Minus, [](const Preferences* p) -> QWidget* { return p->below30(); }},
    {&setting::EditCavedogUnits, [](const Preferences* p) -> QWidget* { return p->editcavedog(); }},
    {&setting::EnableFixing, [](const Preferences* p) -> QWidget* { return p->enablefixing(); }},
    {&setting::WriteCommentOldID, [](const Preferences* p) -> QWidget* { return p->WriteInfo(); }},
    {&setting::MakeBackups, [](const Preferences* p) -> QWidget* { return p->makebackups(); }},
    {&setting::ShowFixedBoxYes, [](const Preferences* p) -> QWidget* { return p->newidyes(); }},
    {&setting::ShowFixedBoxNo, [](const Preferences* p) -> QWidget* { return p->newidno(); }},
    {&setting::SkipBYWarning, [](const Preferences* p) -> QWidget* { return p->SkipBY(); }},
    {&setting::SoundsNo, [](const Preferences* p) -> QWidget* { return p->soundsno(); }},
    {&setting::SoundsYes, [](const Preferences* p) -> QWidget* { return p->soundsyes(); }},
    {&setting::AdvancedHPIFunctions, [](const Preferences* p) -> QWidget* { return p->AdvHPI(); }},
    {&setting::NoMiniProgressBar, [](const Preferences* p) -> QWidget* { return p->noMiniProg(); }},
    {&setting::DisablePurgeLog, [](const Preferences* p) -> QWidget* { return p->nopurgelog(); }},
    {&setting::DisplayPictures, [](const Preferences* p) -> QWidget* { return p->Nicepics(); }},
    {&setting::ProxyPort, [](const Preferences* p) -> QWidget* { return p->proxyPort(); }},
    {&setting::UseProxy, [](const Preferences* p) -> QWidget* { return p->usePoxy(); }},
    {&setting::ProxyServer, [](const Preferences* p) -> QWidget* { return p->proxyServer(); }},
    {&setting::NoHistory, [](const Preferences* p) -> QWidget* { return p->NoHistory(); }},
};

// The row of key. A key that is no option of the window is a fault in the program: it
// stops here, naming the key, in every build.
const OptionControl& optionOf(const setting::Key& key)
{
    for (const OptionControl& c : OptionControls)
        if (c.key == &key)
            return c;
    qFatal("Setting \"%s\" is no option of the Preferences window", key.name);
}

// The field of the main window's geometry that each coordinate holds.
struct GeometryField {
    const setting::Key* key;
    double core::TwipGeometry::*field;
};

const GeometryField GeometryFields[] = {
    {&setting::WindowX, &core::TwipGeometry::left},
    {&setting::WindowY, &core::TwipGeometry::top},
    {&setting::WindowWidth, &core::TwipGeometry::width},
    {&setting::WindowHeight, &core::TwipGeometry::height},
};

// Shows in its control the option's stored value or, with fromStore false, its default.
void loadOption(const Preferences* prefs, const OptionControl& option, bool fromStore)
{
    const setting::Key& key = *option.key;
    QWidget* w = option.control(prefs);
    if (key.form == setting::Form::Text)
        static_cast<QLineEdit*>(w)->setText(fromStore ? setting::readText(key) : QString::fromLatin1(key.defaultValue));
    else
        static_cast<QAbstractButton*>(w)->setChecked(fromStore ? setting::readSwitch(key)
                                                               : setting::defaultSwitch(key));
}

void saveOption(const Preferences* prefs, const setting::Key& key)
{
    QWidget* w = optionOf(key).control(prefs);
    if (key.form == setting::Form::Text)
        setting::writeText(key, static_cast<QLineEdit*>(w)->text());
    else
        setting::writeSwitch(key, static_cast<QAbstractButton*>(w)->isChecked());
}

} // namespace

void LoadSetting(const setting::Key& key) { loadOption(Preferences::instance(), optionOf(key), true); }

void ShowOptionDefaults(Preferences* prefs)
{
    for (const OptionControl& c : OptionControls)
        loadOption(prefs, c, false);
}

void LoadSettings()
{
    Preferences* prefs = Preferences::instance();
    core::MainWindowLink* main = core::mainWindowLink();

    HPIViewPath = setting::readText(setting::HPIViewPath);
    prefs->hpiview()->setText(HPIViewPath);

    for (const OptionControl& c : OptionControls)
        loadOption(prefs, c, true);

    if (main && main->isNormalState()) {
        core::TwipGeometry g;
        for (const GeometryField& f : GeometryFields) {
            double v = setting::readTwips(*f.key);
            // A window needs a size: nothing or less is unusable.
            const bool isSize = f.field == &core::TwipGeometry::width || f.field == &core::TwipGeometry::height;
            if (isSize && v < 15)
                v = QString::fromLatin1(f.key->defaultValue).toDouble();
            g.*f.field = v;
        }
        main->setGeometryTwips(core::BringOnScreen(g));
    }

    const bool debug = setting::readText(setting::DebugMode) == QLatin1String("True");
    if (main)
        main->setDebugModeChecked(debug);
    DebugMode = debug;

    DebugLog(QStringLiteral("settings loaded and implemented"));
}

QStringList SettingsSaveOrder()
{
    QStringList keys;
    for (const setting::Key* k : setting::SaveOrder)
        keys << k->text();
    return keys;
}

void SaveSettings()
{
    Preferences* prefs = Preferences::instance();
    core::MainWindowLink* main = core::mainWindowLink();
    const core::TwipGeometry g = main ? main->geometryTwips() : core::TwipGeometry{};
    const bool debug = main ? main->debugModeChecked() : DebugMode;

    for (const setting::Key* key : setting::SaveOrder) {
        if (key == &setting::TADir) {
            setting::writeText(*key, TADir.isEmpty() ? QString() : TADir.left(TADir.size() - 1));
        } else if (key == &setting::HPIViewPath) {
            setting::writeText(*key, HPIViewPath);
        } else if (key == &setting::DebugMode) {
            setting::writeText(*key, debug ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (key->form == setting::Form::Twips) {
            if (!main)
                continue; // no main window: its stored place stays as it was
            for (const GeometryField& f : GeometryFields)
                if (f.key == key)
                    setting::writeTwips(*key, g.*f.field);
        } else {
            saveOption(prefs, *key);
        }
    }
    platform::settings().sync();

    LoadSettings();
}
