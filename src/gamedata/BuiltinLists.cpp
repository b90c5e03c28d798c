/*
 * Fills the two built-in name tables from fixed lists of Latin-1 names, one entry per record.
 */
#include "gamedata/BuiltinLists.h"

#include "gamedata/GameData.h"

namespace gamedata {

namespace {

const char* const kMapEffects[] = {
    "gasbag", "shrubburn", "treeburn", "crate_blast", "laserblow", "meteor", "hailstorm", "earthquake",
};

const char* const kOfficialArchives[] = {
    "tactics2.hpi", "tactics3.hpi", "tactics4.hpi", "ccdata.ccx",  "rev31.gp3", "rev30.gp3",  "rev20b1.gp2",
    "revision.gpf", "btdata.ccx",   "totala1.hpi",  "totala2.hpi", "aflea.ufo", "ccmaps.ccx", "bt.ccx",
    "cormabm.ufo",  "ascarab.ufo",  "cavedog.ufo",  "corplas.ufo", "afark.ufo",
};

} // namespace

void FillMapEffects()
{
    int i = 0;
    for (const char* name : kMapEffects)
        MapEffects[++i] = QString::fromLatin1(name);
}

void FillOfficialArchives()
{
    int i = 0;
    for (const char* name : kOfficialArchives)
        OfficialArchives[++i] = QString::fromLatin1(name);
}

} // namespace gamedata
