#include "mainwindow/UnitNumberListing.h"

UnitNumberListing::UnitNumberListing()
    : TextViewer(QStringLiteral("UnitNumberListing"))
{
}
