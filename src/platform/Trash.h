#pragma once
// The desktop's trash (the freedesktop.org one that file managers show): a file of the home
// file system goes to the home trash ($XDG_DATA_HOME/Trash, which may be a link to a folder of
// the user's), one of another file system to the trash at the top of that file system
// ($topdir/.Trash/$uid where .Trash is a real folder with the sticky bit, or $topdir/.Trash-$uid). A
// file moves in by one rename, never by a copy: at every instant it stands under its own
// name or in the trash. Where no trash can take it, it stays, and the reason is given.

#include <QString>

#include <optional>

namespace platform {

// Moves the file (a link itself, never its target) into the trash, with the information file
// that lets a file manager put it back. The path it has in the trash, or nothing with the
// reason when it stays where it is.
std::optional<QString> moveToTrash(const QString& path, QString* error = nullptr);

// Whether the trash would take the file now: the trash for it is there (made where it is
// missing) and takes files. False with the reason moveToTrash would give.
bool trashCanTake(const QString& path, QString* error = nullptr);

// Puts a file that moveToTrash moved back under its old path, where nothing may stand by now,
// and removes its information file. False with the reason when it stays in the trash.
bool putBackFromTrash(const QString& trashed, const QString& path, QString* error = nullptr);

} // namespace platform
