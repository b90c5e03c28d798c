/*
 * Plays a file from the program's sounds folder unless sounds are switched off in the preferences.
 */
#include "core/Sounds.h"

#include "core/GameData.h"
#include "core/Preferences.h"
#include "platform/Seams.h"

#include <QRadioButton>

void PlaySound(const QString& name)
{
    if (!Preferences::instance()->soundsyes()->isChecked())
        return;
    platform::sound().play(ProgramDir + QLatin1String("/sounds/") + name);
}
