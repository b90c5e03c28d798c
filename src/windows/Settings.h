#pragma once
// The settings store: the options of the Preferences window, the archive viewer path, the
// debug mode and the main window's geometry, kept in the section "Settings" of the
// program's per-user settings (platform::settings()).

#include "settings/SettingKeys.h"

#include <QString>
#include <QStringList>

namespace windows {

class Preferences;

// Copies the stored values into their holders: the Preferences controls (running their
// handlers), HPIViewPath, DebugMode with the debugmode check mark, and the main window's
// geometry while it is in its normal state. A stored value that does not convert to its
// holder's type counts as absent: the key's default is used.
void LoadSettings();
// The same for the one option of the Preferences window stored under key; a key that is
// no such option stops the program, naming it.
void LoadSetting(const settings::Key& key);
// Sets every option control of prefs to its key's default, reading nothing: how a fresh
// settings store shows, before anything is loaded.
void ShowOptionDefaults(Preferences* prefs);

// Writes every holder back in the fixed save order ("TA Dir" included), then runs
// LoadSettings.
void SaveSettings();

// The keys SaveSettings writes, in the order it writes them.
QStringList SettingsSaveOrder();

} // namespace windows
