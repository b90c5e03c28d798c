#pragma once
// Why a file cannot be written, in the system's words, for messages that must say more than
// "it failed" when a writer (such as QSettings) reports only that.

#include <QString>

namespace platform {

// Retraces the steps of writing the file as a settings file is written: an existing file
// is opened for writing; a missing one needs its folder, made if need be; and the new
// content goes into a new file beside it. Returns the system's text for the first step
// that fails ("Permission denied", "Not a directory"), naming the folder when the fault is
// the folder's; empty when every step would work.
QString whyNotWritable(const QString& file);

} // namespace platform
