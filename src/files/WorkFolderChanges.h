#pragma once
// Something else than this program changes the work folder (a link put in the place of one of
// its folders or files, say): what stands there, and one place where a command that tells it
// once, at its end, gathers it.

#include <QString>

namespace files {

// What stands in the work folder in place of the program's own files: the work folder itself
// gone or replaced, a subfolder of it that is a link, no folder or another user's, a link
// among their files; as "UNITS is a symbolic link to /elsewhere", a few named and the others
// counted. Empty when nothing does. Links are read, never followed.
QString WhatStandsInWorkFolder();

// While one lives (archive::WorkCopyWarnings holds one), whatever finds the work folder changed
// by something else hands it what stands there instead of telling it. Only the outermost one
// gathers, and it keeps what the first to find it saw.
class WorkFolderChanges {
public:
    WorkFolderChanges();
    ~WorkFolderChanges();
    WorkFolderChanges(const WorkFolderChanges&) = delete;
    WorkFolderChanges& operator=(const WorkFolderChanges&) = delete;

    // What stands there; empty while nothing was found.
    const QString& found() const { return m_found; }
    // True when the one that lives took it; false when none lives, and the finder tells it.
    static bool gather(const QString& whatStands);

private:
    QString m_found;
};

} // namespace files
