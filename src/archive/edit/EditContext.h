#pragma once
// The entry path as the archive stores it, which the context (EditContext.cpp) and the
// transaction's check of entry names share.

#include <QString>

#include <optional>
#include <string>

namespace archive::edit {

// The entry path as the archive stores it ("\\" between components, no leading one); nothing
// when the name cannot stand in an archive.
std::optional<std::string> storedPath(const QString& entryPath);

} // namespace archive::edit
