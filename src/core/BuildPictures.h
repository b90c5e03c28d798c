#pragma once
// The build-button picture of a unit: TempDir + "bmpics/" + UnitName + "_01.bmp", made on
// demand from the unit's own button file (anims/<unit>_gadget.gaf) or, failing that, from
// the menu-page file of the first builder that builds it without a build-menu conflict
// (anims/<builder><page - 1>.gaf). The picture files are the cache: one that has content
// is never made again during the run.

#include <QString>

// The path of the picture of unit record `unit` (found whatever the case of the file on
// disk), whether the picture exists or not. A unit name that cannot be part of a file
// name (separators, "..", control characters) gives the empty text and nothing is read.
// A record number outside Units throws TableIndexError before anything else is done.
QString EnsureBuildPicture(int unit);
