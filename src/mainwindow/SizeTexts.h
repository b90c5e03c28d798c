#pragma once
// Sizes of the game's archives as the installation statistics and the warning before the
// advanced archive functions show them: a number in general form cut to its first four
// characters (not rounded).

#include <QString>
#include <QStringList>

#include <cstdint>

namespace mainwindow {

// The first four characters of the value in general form; a value whose general form
// would need an exponent is written out in full first (1E-07 gives "0.00", 1E+15
// gives "1000").
QString firstFourCharacters(double value);

// Bytes as gigabytes (divided by 1024 three times): "1.14 Gigabytes".
QString gigabytesText(double bytes);

// The total length of the archives of the game folder with these names; an archive that
// is gone (or a name that is not a plain file name) counts 0 bytes.
std::int64_t archiveBytes(const QStringList& names);

// The warning shown before the advanced archive functions, for archives of this many
// bytes: 2.5 times their size in gigabytes, cut to four characters.
QString advancedSpaceWarningText(std::int64_t bytes);

} // namespace mainwindow
