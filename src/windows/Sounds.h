#pragma once
// Sounds of the program's sounds folder, played only while the option "Enable sounds!"
// is set to Yes.

#include <QString>

namespace windows {

// name: a bare file name of the sounds folder, such as "button.wav".
void PlaySound(const QString& name);

} // namespace windows
