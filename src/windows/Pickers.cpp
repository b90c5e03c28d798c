/*
 * Turns the NUL-separated filter pairs that AddFilterItem builds into Qt's filter string, and
 * wraps the platform's folder and file pickers. Every answer from a picker is cut at its first NUL
 * by TrimDialogBuffer. ShowFileDialog builds the start path and the filter, asks the picker, and
 * maps a cancel to "NoFile".
 */
#include "windows/Pickers.h"

#include "platform/Seams.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace windows {

QString BrowseForFolder(const QString& title, QWidget* owner)
{
    QString path = TrimDialogBuffer(platform::pickers().folder(owner, title, QString()));
    // The size check keeps a lone "/" or "\" as the root, while "C:/games/" becomes "C:/games".
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QString QtFileFilter(const QString& filter, int filterIndex)
{
    const QStringList parts = filter.split(QChar(u'\0'));
    QStringList entries;
    // Only whole pairs count, so the empty piece after the final NUL is skipped:
    // "Text\0*.txt;*.log\0All\0*.*\0" splits into five parts and gives two entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // An empty description with an empty pattern, as a double NUL leaves, ends the list.
        if (description.isEmpty() && parts[i + 1].isEmpty())
            break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        const QString qtPatterns = patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
        const QString tail = QLatin1Char('(') + qtPatterns + QLatin1Char(')');
        // A description that already ends in its pattern list, such as "All Files (*)" with "*",
        // does not get it twice.
        entries << (description.endsWith(tail) ? description : description + QLatin1Char(' ') + tail);
    }
    // An index out of range leaves the order as it is. With the example above and index 2, the
    // result is "All (*);;Text (*.txt *.log)".
    if (filterIndex >= 1 && filterIndex <= entries.size())
        entries.move(filterIndex - 1, 0);
    return entries.join(QLatin1String(";;"));
}

QString ShowFileDialog(std::int32_t* flags, const QString& initialFolder, const QString& filter, int filterIndex,
                       const QString& defaultExtension, const QString& fileName, const QString& title, QWidget* owner,
                       bool open)
{
    // The platform's dialog has no flags to hand back: the caller's stay as they are.
    (void)flags;
    QString start = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    const QString name = TrimDialogBuffer(fileName);
    if (!name.isEmpty())
        start = QDir(start).filePath(name);
    const QString qtFilter = QtFileFilter(filter, filterIndex);

    QString chosen = open ? platform::pickers().openFile(owner, title, start, qtFilter)
                          : platform::pickers().saveFile(owner, title, start, qtFilter);
    chosen = TrimDialogBuffer(chosen);
    if (chosen.isEmpty())
        return QStringLiteral("NoFile");
    // Only a save gets the default extension, and only when the chosen name has none: "notes" with
    // "txt" becomes "notes.txt".
    if (!open && !defaultExtension.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + defaultExtension;
    return chosen;
}

QString AddFilterItem(const QString& filter, const QString& description, const QString& pattern)
{
    return filter + description + QChar(u'\0') + pattern + QChar(u'\0');
}

QString TrimDialogBuffer(const QString& buffer)
{
    const qsizetype nul = buffer.indexOf(QChar(u'\0'));
    return nul < 0 ? buffer : buffer.left(nul);
}

} // namespace windows
