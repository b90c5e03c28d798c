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
#include <functional>

namespace {

// The control of the Preferences window that holds each option.
struct OptionControl {
    const setting::Key* key;
    std::function<QWidget*(Preferences*)> control;
};

const std::vector<OptionControl>& optionControls()
{
    static const std::vector<OptionControl> controls = {
        {&setting::IsVersion30Plus, [](Preferences* p) { return p->ver30plus(); }},
        {&setting::IsVersion30Minus, [](Preferences* p) { return p->below30(); }},
        {&setting::EditCavedogUnits, [](Preferences* p) { return p->editcavedog(); }},
        {&setting::EnableFixing, [](Preferences* p) { return p->enablefixing(); }},
        {&setting::WriteCommentOldID, [](Preferences* p) { return p->WriteInfo(); }},
        {&setting::MakeBackups, [](Preferences* p) { return p->makebackups(); }},
        {&setting::ShowFixedBoxYes, [](Preferences* p) { return p->newidyes(); }},
        {&setting::ShowFixedBoxNo, [](Preferences* p) { return p->newidno(); }},
        {&setting::SkipBYWarning, [](Preferences* p) { return p->SkipBY(); }},
        {&setting::SoundsNo, [](Preferences* p) { return p->soundsno(); }},
        {&setting::SoundsYes, [](Preferences* p) { return p->soundsyes(); }},
        {&setting::AdvancedHPIFunctions, [](Preferences* p) { return p->AdvHPI(); }},
        {&setting::NoMiniProgressBar, [](Preferences* p) { return p->noMiniProg(); }},
        {&setting::DisablePurgeLog, [](Preferences* p) { return p->nopurgelog(); }},
        {&setting::DisplayPictures, [](Preferences* p) { return p->Nicepics(); }},
        {&setting::ProxyPort, [](Preferences* p) { return p->proxyPort(); }},
        {&setting::UseProxy, [](Preferences* p) { return p->usePoxy(); }},
        {&setting::ProxyServer, [](Preferences* p) { return p->proxyServer(); }},
        {&setting::NoHistory, [](Preferences* p) { return p->NoHistory(); }},
    };
    return controls;
}

QWidget* optionControl(Preferences* prefs, const setting::Key& key)
{
    for (const OptionControl& c : optionControls())
        if (c.key == &key)
            return c.control(prefs);
    Q_UNREACHABLE();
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

void loadOption(Preferences* prefs, const setting::Key& key)
{
    QWidget* w = optionControl(prefs, key);
    if (key.form == setting::Form::Text)
        static_cast<QLineEdit*>(w)->setText(setting::readText(key));
    else
        static_cast<QAbstractButton*>(w)->setChecked(setting::readSwitch(key));
}

void saveOption(Preferences* prefs, const setting::Key& key)
{
    QWidget* w = optionControl(prefs, key);
    if (key.form == setting::Form::Text)
        setting::writeText(key, static_cast<QLineEdit*>(w)->text());
    else
        setting::writeSwitch(key, static_cast<QAbstractButton*>(w)->isChecked());
}

} // namespace

void LoadSetting(const setting::Key& key)
{
    for (const setting::Key* k : setting::OptionsInLoadOrder)
        if (QLatin1String(key.name) == QLatin1String(k->name))
            loadOption(Preferences::instance(), *k);
}

void LoadSettings()
{
    Preferences* prefs = Preferences::instance();
    core::MainWindowLink* main = core::mainWindowLink();

    HPIViewPath = setting::readText(setting::HPIViewPath);
    prefs->hpiview()->setText(HPIViewPath);

    for (const setting::Key* k : setting::OptionsInLoadOrder)
        loadOption(prefs, *k);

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
