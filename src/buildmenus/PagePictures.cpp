/*
 * Redraws the six build buttons of one builder's menu page from the build-menu and unit tables.
 * For each button it takes the first matching entry and shows the unit's build picture from the
 * work folder's bmpics. When that picture is missing, one Exporter loads the builder's page GAF or
 * the unit's gadget GAF from anims and writes the missing pictures, and the load is tried again.
 * Paths named from game data are resolved inside the work folder only. turnMenuPage steps the page
 * box around the range 2 to 8.
 */
#include "buildmenus/PagePictures.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"

#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace buildmenus {

namespace {

// A file of a work subfolder named from game data: only a bare name becomes part of a path.
QString workFile(const QString& subfolder, const QString& fileName)
{
    // A name that is not bare gives an empty path; loadAndExport skips empty paths and the later
    // picture loads find nothing.
    if (!platform::isSafeName(fileName))
        return {};
    // A path that resolves outside the work folder also comes back empty.
    return platform::resolveInside(gamedata::TempDir, subfolder + QLatin1Char('/') + fileName).value_or(QString());
}

QString buildPicture(const QString& unitName)
{
    return workFile(QStringLiteral("bmpics"), unitName + QStringLiteral("_01.bmp"));
}

// One GAF reader for the whole redraw: each load adds the entries of its file, each export
// writes the pictures of every entry held that are still missing. A GAF of a few bytes
// can name frames of any size: each picture keeps to the cap, and the redraw together to
// one budget.
class Exporter {
public:
    void loadAndExport(const QString& gafPath)
    {
        if (gafPath.isEmpty())
            return;
        // When the bmpics folder cannot be resolved inside the work folder, nothing is loaded or
        // exported.
        const std::optional<QString> pictures = platform::resolveInside(gamedata::TempDir, QStringLiteral("bmpics"));
        if (!pictures)
            return;
        // The same reader keeps the entries of earlier loads, so a later export can also write
        // pictures that an earlier file named.
        m_gaf.Load(gafPath);
        pictures::ExportPictures(m_gaf, *pictures + QLatin1Char('/'), QStringLiteral("*.*"), &m_budget);
    }

private:
    pictures::classGAF m_gaf;
    pictures::PictureBudget m_budget;
};

} // namespace

bool showsPicture(const QLabel* image, const QPixmap& picture)
{
    // Matches on the pixmap cache key, so only the same pixmap counts; a null picture never counts
    // as shown.
    return image && !picture.isNull() && image->pixmap().cacheKey() == picture.cacheKey();
}

double menuNumber(const QString& menu) { return platform::numericPrefix(menu); }

// When toByte gives no value for the leading number, the page is 0, which no menu matches.
int pageNumber(const QString& text) { return platform::toByte(platform::numericPrefix(text)).value_or(0); }

void UpdateICONSdamit(const PageControls& page)
{
    // Every button is reset first, so a button with no entry, or whose unit is not loaded, keeps
    // the empty picture.
    for (QLabel* button : page.buttons)
        button->setPixmap(page.emptyButton);

    const QString builder = platform::lower1252(page.builder);
    const int shown = pageNumber(page.page);
    const QString builderFile = builder + QStringLiteral(".fbi");

    std::array<QString, 6> unitNames;
    bool pageGafLoaded = false;
    Exporter exporter;
    for (int b = 0; b < 6; ++b) {
        int entry = 0;
        // The first matching record wins. The menu is compared by its leading number and the
        // builder by lowercase name, so "3" and "3.0" are the same page.
        for (int k = 1; k <= gamedata::NumberOfBM && entry == 0; ++k) {
            const gamedata::BuildMenuRecord& r = gamedata::BuildMenus[k];
            if (r.Button == b && menuNumber(r.Menu) == shown && platform::lower1252(r.UnitMenu) == builder)
                entry = k;
        }
        if (entry == 0)
            continue;

        const QString unitFile = platform::lower1252(gamedata::BuildMenus[entry].UnitName) + QStringLiteral(".fbi");
        const gamedata::UnitRecord* unit = nullptr;
        const gamedata::UnitRecord* builderUnit = nullptr;
        int found = 0;
        // One pass finds both the entry's unit and the builder, and stops after two hits.
        for (int u = 1; u <= gamedata::NumberOfUnits && found < 2; ++u) {
            const QString file = platform::lower1252(gamedata::Units[u].FileName);
            if (file == unitFile) {
                unit = &gamedata::Units[u];
                ++found;
            }
            if (file == builderFile) {
                builderUnit = &gamedata::Units[u];
                ++found;
            }
        }
        if (unit) {
            unitNames[std::size_t(b)] = unit->UnitName;
            if (windows::loadPicture(page.buttons[std::size_t(b)], buildPicture(unit->UnitName)))
                continue;
        }

        const QString gadget =
            unit ? workFile(QStringLiteral("anims"), unit->UnitName + QStringLiteral("_gadget.gaf")) : QString();
        // The page GAF carries the page number minus one, so page 3 of builder XYZ reads XYZ2.gaf.
        const QString pageGaf =
            builderUnit ? workFile(QStringLiteral("anims"),
                                   builderUnit->UnitName + QString::number(shown - 1) + QStringLiteral(".gaf"))
                        : QString();
        if (!pageGaf.isEmpty() && files::FileExists(pageGaf)) {
            // The page GAF is loaded only for the first button that needs it; later buttons load
            // their own gadget GAF instead.
            if (!pageGafLoaded) {
                pageGafLoaded = true;
                exporter.loadAndExport(pageGaf);
            } else {
                exporter.loadAndExport(gadget);
            }
        } else {
            exporter.loadAndExport(gadget);
        }
        // If the picture is still missing after the page GAF, the unit's gadget GAF is tried as
        // well.
        if (unit && !files::FileExists(buildPicture(unit->UnitName)))
            exporter.loadAndExport(gadget);
    }

    for (std::size_t b = 0; b < 6; ++b) {
        if (unitNames[b].isEmpty())
            continue;
        // A unit that is known but still has no picture shows the grey box instead of the empty
        // button.
        if (!windows::loadPicture(page.buttons[b], buildPicture(unitNames[b])))
            page.buttons[b]->setPixmap(page.greyBox);
    }
}

void turnMenuPage(QLineEdit* pageBox, int step)
{
    // Wraps at both ends: 8 plus 1 gives 2, and 2 minus 1 gives 8. A box with no leading number
    // counts as 0, so either step lands on 8.
    int p = int(platform::numericPrefix(pageBox->text())) + step;
    if (p > 8)
        p = 2;
    if (p < 2)
        p = 8;
    pageBox->setText(QString::number(p));
    windows::DebugLog(QStringLiteral("bm page to ") + QString::number(p));
    windows::PlaySound(QStringLiteral("scroll.wav"));
}

} // namespace buildmenus
