/*
 * Formats archive sizes for display. firstFourCharacters turns a number into text cut to four
 * characters, and gigabytesText and advancedSpaceWarningText build their messages on it.
 * archiveBytes sums the sizes of the named files inside the game folder.
 */
#include "mainwindow/SizeTexts.h"

#include "gamedata/GameData.h"
#include "platform/FileNames.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"

#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace mainwindow {

QString firstFourCharacters(double value)
{
    QString text = platform::generalForm(value);
    // Cutting an exponent form would lose the exponent, so finite values are rewritten in fixed
    // notation. Infinities and NaN keep the general form.
    if (text.contains(QLatin1Char('E')) && std::isfinite(value)) {
        // 400 characters hold the fixed form of any finite double, whose largest value has 309
        // integer digits.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        text = QString::fromLatin1(buffer, result.ptr - buffer);
    }
    // Truncates rather than rounds: 1.149 gives "1.14".
    return text.left(4);
}

QString gigabytesText(double bytes)
{
    return firstFourCharacters(bytes / 1024 / 1024 / 1024) + QStringLiteral(" Gigabytes");
}

std::int64_t archiveBytes(const QStringList& names)
{
    std::int64_t total = 0;
    for (const QString& name : names) {
        // A name that is not a plain file name is skipped before any path is built.
        if (!platform::isSafeName(name))
            continue;
        const std::optional<QString> path = platform::resolveInside(gamedata::TADir, name);
        struct stat st {};
        // Only regular files count, so a missing file or a directory adds 0.
        if (path && ::stat(platform::nativePath(*path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
    }
    return total;
}

QString advancedSpaceWarningText(std::int64_t bytes)
{
    // Dividing in double keeps the fraction: 1073741824 bytes is 1 gigabyte, and the warning then
    // asks for 2.5.
    const double gigabytes = static_cast<double>(bytes) / 1024 / 1024 / 1024;
    return QStringLiteral("NOTE: These functions require a LOT of free hard disk space, if you run out it is very "
                          "likely that the program will corrupt any files it was editing. ") +
           firstFourCharacters(gigabytes * 2.5) +
           QStringLiteral(" gb should suffice on your Windows drive (use Help... Support... Debug... Change TEMP Dir "
                          "to use another drive)");
}

} // namespace mainwindow
