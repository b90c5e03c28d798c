/*
 * Constructs the listing window as a text viewer under its own object name.
 */
#include "mainwindow/UnitNumberListing.h"

namespace mainwindow {

UnitNumberListing::UnitNumberListing()
    : TextViewer(QStringLiteral("UnitNumberListing"))
{
}

} // namespace mainwindow
