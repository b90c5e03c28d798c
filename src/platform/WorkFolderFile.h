#pragma once
// Files of a folder tree that the program owns (the work folder, a work subfolder), read,
// written and removed without ever following a symbolic link below its root: the path is
// taken apart after the root and walked one folder at a time, each opened with O_NOFOLLOW,
// so a link planted anywhere inside (a folder replaced by a link, a file replaced by a
// link) cannot lead a write, a removal or a read outside. A path that is not lexically
// under the root is refused. Writes go through the atomic writer (temporary file, rename).

#include "platform/AtomicFile.h"

#include <QString>

#include <functional>

#include <string>
#include <string_view>

namespace platform {

// False with a reason (errno set) when the path is outside root, a folder on the way is a
// link or missing, or the write fails; a link at the file itself is replaced, not followed.
bool writeFileInside(const QString& root, const QString& path, std::string_view bytes, QString* error = nullptr,
                     Durability durability = Durability::NoFlush);

// The same for a content made piece by piece: fill writes it through the writer and returns
// false to give up, and nothing is put in place.
bool writeFileInside(const QString& root, const QString& path, const std::function<bool(AtomicWriter&)>& fill,
                     QString* error = nullptr, Durability durability = Durability::NoFlush);

// Removes the file (a link itself, never its target); true when nothing is left there.
bool removeFileInside(const QString& root, const QString& path, QString* error = nullptr);

// Reads a regular file whole; a link, a pipe or anything else is refused.
bool readFileInside(const QString& root, const QString& path, std::string& bytes, QString* error = nullptr);

// True when path names something lexically under root (not root itself).
bool isUnderFolder(const QString& root, const QString& path);

} // namespace platform
