/*
 * Plays a named file from the sounds folder under ProgramDir, and only while the Preferences Yes
 * button for sounds is checked.
 */
#include "windows/Sounds.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "windows/Preferences.h"

#include <QRadioButton>

namespace windows {

void PlaySound(const QString& name)
{
    if (!Preferences::instance()->soundsyes()->isChecked())
        return;
    platform::sound().play(gamedata::ProgramDir + QLatin1String("/sounds/") + name);
}

} // namespace windows
