#pragma once
// Thin wrappers over the platform's folder and file pickers (through platform::pickers()).

#include <QString>
#include <cstdint>

class QWidget;

namespace windows {

// The chosen folder without a trailing separator ("/" itself stays "/": the root is a
// valid answer), or the empty text when the user cancels.
QString BrowseForFolder(const QString& title, QWidget* owner);

// The file dialog of the module modCMDialog. filter is a list of pairs "description NUL
// pattern NUL" (AddFilterItem); filterIndex (1-based) picks the pair offered first; an
// empty initialFolder is the current folder. Returns the chosen full file name, or
// "NoFile" when the user cancels. flags are left as the caller set them.
QString ShowFileDialog(std::int32_t* flags = nullptr, const QString& initialFolder = QString(),
                       const QString& filter = QString(), int filterIndex = 1,
                       const QString& defaultExtension = QString(), const QString& fileName = QString(),
                       const QString& title = QString(), QWidget* owner = nullptr, bool open = true);

// filter + description + NUL + pattern + NUL.
QString AddFilterItem(const QString& filter, const QString& description,
                      const QString& pattern = QStringLiteral("*.*"));

// The text before the first NUL, or the whole text when it holds none (trailing spaces stay).
QString TrimDialogBuffer(const QString& buffer);

// The NUL-pair filter in Qt's form ("Description (*.a *.b);;..."), the pair at
// filterIndex first. Windows' "*.*" (every file) becomes "*".
QString QtFileFilter(const QString& filter, int filterIndex);

} // namespace windows
