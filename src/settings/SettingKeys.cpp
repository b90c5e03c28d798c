/*
 * Reads and writes the keys of SettingKeys.h through platform::settings(), each in the form the
 * key declares. A stored text that does not read as its form falls back to the key's default,
 * which is parsed the same way. Twips pass through single precision both on reading and on
 * writing, so a value read back equals the value stored.
 */
#include "settings/SettingKeys.h"

#include "platform/Numbers.h"
#include "platform/Seams.h"

#include <cmath>
#include <optional>

namespace settings {

namespace {

// Option texts are compared without regard to case after trimming. Every other form, Text and
// Twips included, takes the branch that wants exactly "1" or "0". Anything else gives nullopt,
// which leaves the fallback to the caller.
std::optional<bool> readAs(Form form, const QString& text)
{
    const QString t = text.trimmed();
    if (form == Form::Option) {
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    } else {
        if (t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> twipValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // "." whatever the locale
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Rounding through float makes a value read here equal to what writeTwips stores for the same
    // number.
    return static_cast<double>(static_cast<float>(v)); // stored in single precision
}

} // namespace

QString readText(const Key& key) { return readText(key, QString::fromLatin1(key.defaultValue)); }

QString readText(const Key& key, const QString& fallback) { return platform::settings().value(key.text(), fallback); }

bool readSwitch(const Key& key) { return readAs(key.form, readText(key)).value_or(defaultSwitch(key)); }

// Dereferenced unchecked: every Option or Check key's default must read as its form.
bool defaultSwitch(const Key& key) { return *readAs(key.form, QString::fromLatin1(key.defaultValue)); }

double readTwips(const Key& key)
{
    const QString fallback = QString::fromLatin1(key.defaultValue);
    // A missing, blank, non-numeric or non-finite stored value gives the default. The default is
    // rounded to single precision too and must itself parse.
    return twipValue(readText(key)).value_or(*twipValue(fallback));
}

void writeText(const Key& key, const QString& value) { platform::settings().setValue(key.text(), value); }

void writeSwitch(const Key& key, bool on)
{
    if (key.form == Form::Option)
        writeText(key, on ? QStringLiteral("True") : QStringLiteral("False"));
    else
        writeText(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void writeTwips(const Key& key, double value) { writeText(key, platform::generalForm(static_cast<float>(value))); }

} // namespace settings
