#pragma once
// One build-menu page of one builder drawn as six build buttons with the build pictures of
// the units on them. The explorer and the editor both draw their pages with it.

#include <QPixmap>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;

namespace buildmenus {

// What one redraw reads from its window.
struct PageControls {
    std::array<QLabel*, 6> buttons{}; // buttons 0 to 5: two columns, three rows
    QPixmap emptyButton;              // the window's empty-button picture itself
    QPixmap greyBox;                  // the picture of a unit without one
    QString builder;                  // the builder's unit name, any case
    QString page;                     // the page text ("2" to "8")
};

// Redraws the six buttons: the empty-button picture where the builder has no entry or the
// entry's unit is not loaded, the unit's build picture (made from the builder's page GAF or
// the unit's own GAF when missing), or the grey box when no picture can be had.
void UpdateICONSdamit(const PageControls& page);

// True when the label shows that very picture (the same picture, not an equal copy).
bool showsPicture(const QLabel* image, const QPixmap& picture);

// The numeric value of a Menu text, as pages are compared.
double menuNumber(const QString& menu);
// Turns the page box one page on or back (step 1 or -1), from 8 round to 2 and back, with
// its log line and sound; the box's change signal then redraws.
void turnMenuPage(QLineEdit* pageBox, int step);
// The page of a page box's text: its leading number as a byte, 0 when it has none.
int pageNumber(const QString& text);

} // namespace buildmenus
