#include "windows/Settings.h"

#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <functional>
#include <optional>

namespace {

enum class Form { Option, Check, Text };

struct OptionKey {
    const char* key;
    Form form;
    const char* defaultValue;
    std::function<QWidget*(Preferences*)> control;
};

// Rows 2 to 20 of the settings, in load order.
const std::vector<OptionKey>& optionKeys()
{
    static const std::vector<OptionKey> keys = {
        {"IsVersion30+", Form::Option, "True", [](Preferences* p) { return p->ver30plus(); }},
        {"IsVersion30-", Form::Option, "False", [](Preferences* p) { return p->below30(); }},
        {"Edit Cavedog Units", Form::Check, "0", [](Preferences* p) { return p->editcavedog(); }},
        {"Enable Fixing", Form::Check, "1", [](Preferences* p) { return p->enablefixing(); }},
        {"Write comment old ID", Form::Check, "1", [](Preferences* p) { return p->WriteInfo(); }},
        {"Make Backups", Form::Check, "1", [](Preferences* p) { return p->makebackups(); }},
        {"Show Fixed Box (yes)", Form::Option, "True", [](Preferences* p) { return p->newidyes(); }},
        {"Show Fixed Box (no)", Form::Option, "False", [](Preferences* p) { return p->newidno(); }},
        {"Skip BY Warning", Form::Check, "0", [](Preferences* p) { return p->SkipBY(); }},
        {"Sounds NO", Form::Option, "False", [](Preferences* p) { return p->soundsno(); }},
        {"Sounds YES", Form::Option, "True", [](Preferences* p) { return p->soundsyes(); }},
        {"Advanced HPI Functions", Form::Check, "0", [](Preferences* p) { return p->AdvHPI(); }},
        {"No Mini Progress Bar", Form::Check, "0", [](Preferences* p) { return p->noMiniProg(); }},
        {"Disable purge.log", Form::Check, "0", [](Preferences* p) { return p->nopurgelog(); }},
        {"Display Pictures", Form::Check, "1", [](Preferences* p) { return p->Nicepics(); }},
        {"Proxy Port", Form::Text, "", [](Preferences* p) { return p->proxyPort(); }},
        {"Use Proxy", Form::Check, "0", [](Preferences* p) { return p->usePoxy(); }},
        {"Proxy Server", Form::Text, "", [](Preferences* p) { return p->proxyServer(); }},
        {"No History", Form::Check, "0", [](Preferences* p) { return p->NoHistory(); }},
    };
    return keys;
}

const OptionKey& optionKey(const QString& key)
{
    for (const OptionKey& k : optionKeys())
        if (key == QLatin1String(k.key))
            return k;
    Q_UNREACHABLE();
}

struct GeometryKey {
    const char* key;
    double defaultValue;
    double core::TwipGeometry::*field;
};

const GeometryKey GeometryKeys[] = {
    {"Window X", 1035, &core::TwipGeometry::left},
    {"Window Y", 1155, &core::TwipGeometry::top},
    {"Window Width", 10815, &core::TwipGeometry::width},
    {"Window Height", 6825, &core::TwipGeometry::height},
};

QString read(const char* key, const QString& defaultValue)
{
    return platform::settings().value(QString::fromLatin1(key), defaultValue);
}

void write(const char* key, const QString& value)
{
    platform::settings().setValue(QString::fromLatin1(key), value);
}

std::optional<bool> toTruth(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<bool> toCheck(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> toTwipValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // "." whatever the locale
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return static_cast<double>(static_cast<float>(v)); // stored in single precision
}

QString twipText(double v)
{
    return platform::generalForm(static_cast<float>(v));
}

void loadOption(Preferences* prefs, const OptionKey& k)
{
    QWidget* w = k.control(prefs);
    const QString stored = read(k.key, QString::fromLatin1(k.defaultValue));
    const QString fallback = QString::fromLatin1(k.defaultValue);
    switch (k.form) {
    case Form::Option: {
        const bool on = toTruth(stored).value_or(*toTruth(fallback));
        static_cast<QAbstractButton*>(w)->setChecked(on);
        break;
    }
    case Form::Check: {
        const bool on = toCheck(stored).value_or(*toCheck(fallback));
        static_cast<QAbstractButton*>(w)->setChecked(on);
        break;
    }
    case Form::Text:
        static_cast<QLineEdit*>(w)->setText(stored);
        break;
    }
}

QString saveForm(Preferences* prefs, const OptionKey& k)
{
    QWidget* w = k.control(prefs);
    switch (k.form) {
    case Form::Option:
        return static_cast<QAbstractButton*>(w)->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    case Form::Check:
        return static_cast<QAbstractButton*>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case Form::Text:
        return static_cast<QLineEdit*>(w)->text();
    }
    return QString();
}

} // namespace

void LoadSetting(const QString& key)
{
    for (const OptionKey& k : optionKeys())
        if (key == QLatin1String(k.key))
            loadOption(Preferences::instance(), k);
}

void LoadSettings()
{
    Preferences* prefs = Preferences::instance();
    core::MainWindowLink* main = core::mainWindowLink();

    HPIViewPath = read("HPIView Path", QString());
    prefs->hpiview()->setText(HPIViewPath);

    for (const OptionKey& k : optionKeys())
        loadOption(prefs, k);

    if (main && main->isNormalState()) {
        core::TwipGeometry g;
        for (const GeometryKey& k : GeometryKeys) {
            const QString fallback = QString::number(k.defaultValue);
            std::optional<double> v = toTwipValue(read(k.key, fallback));
            // A window needs a size: nothing or less is unusable.
            const bool isSize = k.field == &core::TwipGeometry::width || k.field == &core::TwipGeometry::height;
            if (!v || (isSize && *v < 15))
                v = k.defaultValue;
            g.*k.field = *v;
        }
        main->setGeometryTwips(core::BringOnScreen(g));
    }

    const bool debug = read("Debug Mode", QString()) == QLatin1String("True");
    if (main)
        main->setDebugModeChecked(debug);
    DebugMode = debug;

    DebugLog(QStringLiteral("settings loaded and implemented"));
}

QStringList SettingsSaveOrder()
{
    return {"TA Dir", "HPIView Path", "IsVersion30+", "IsVersion30-", "Edit Cavedog Units", "Enable Fixing",
            "Write comment old ID", "Make Backups", "Debug Mode", "Show Fixed Box (yes)", "Show Fixed Box (no)",
            "Skip BY Warning", "Sounds NO", "Sounds YES", "Advanced HPI Functions", "No Mini Progress Bar",
            "Disable purge.log", "Display Pictures", "Window X", "Window Y", "Window Width", "Window Height",
            "Use Proxy", "Proxy Server", "Proxy Port", "No History"};
}

void SaveSettings()
{
    Preferences* prefs = Preferences::instance();
    core::MainWindowLink* main = core::mainWindowLink();
    const core::TwipGeometry g = main ? main->geometryTwips() : core::TwipGeometry{};
    const bool debug = main ? main->debugModeChecked() : DebugMode;

    for (const QString& key : SettingsSaveOrder()) {
        const QByteArray k = key.toLatin1();
        if (key == QLatin1String("TA Dir")) {
            write(k.constData(), TADir.isEmpty() ? QString() : TADir.left(TADir.size() - 1));
        } else if (key == QLatin1String("HPIView Path")) {
            write(k.constData(), HPIViewPath);
        } else if (key == QLatin1String("Debug Mode")) {
            write(k.constData(), debug ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (key.startsWith(QLatin1String("Window "))) {
            if (!main)
                continue; // no main window: its stored place stays as it was
            for (const GeometryKey& gk : GeometryKeys)
                if (key == QLatin1String(gk.key))
                    write(k.constData(), twipText(g.*gk.field));
        } else {
            write(k.constData(), saveForm(prefs, optionKey(key)));
        }
    }
    platform::settings().sync();

    LoadSettings();
}
