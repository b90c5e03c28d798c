#pragma once
// Parts that windows of every kind share: the stock pictures, labels that show a picture
// (scaled to their size, loaded from a file, clickable), buttons whose captions wrap, the
// pictures of the report buttons Copy and Print, windows that grow on the screen or do not
// fit it, and data text in captions.

#include <QPixmap>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace windows {

enum class Stock {
    GreyBox,     // "greybox": a light-grey square, the picture of a unit without one
    EmptyButton, // the empty build-menu button
    View,        // the small picture with the word "View"
};

// The stock picture (made once, 64 x 64 except View).
QPixmap stockPicture(Stock which);

// A label built by a window table becomes a picture: scaled to its size, showing picture.
void makePicture(QLabel* image, const QPixmap& picture = QPixmap());
// Runs handler when the picture is clicked with the left mouse button.
void onPictureClick(QLabel* image, std::function<void()> handler);

// Loads the picture file into image. False, and image unchanged, when path is empty or
// the file is missing or not a picture.
bool loadPicture(QLabel* image, const QString& path);

// Paints the button's caption wrapped onto more lines when it is too long for one. The
// button carries the property WrapsCaption (true).
void wrapCaption(QPushButton* button);

// The "Copy" and "Print" buttons with their pictures.
enum class ReportButton { Copy, Print };
void setReportPicture(QPushButton* button, ReportButton which);

// Gives the window a fixed size in pixels. A window that is shown moves, as little as it
// must, so that it stays inside the available area of its screen (where no panel of the
// desktop is); one larger than that area keeps its top left corner inside it.
void setFixedSizeOnScreen(QWidget* window, int width, int height);

// Keeps a window of a fixed size usable on a screen too small for it (a small screen, or
// large fonts that scale every pixel): whenever the size it asks for does not fit the
// available area of its screen with its frame, its controls go into a scroll area at their
// designed places and the window takes the largest size that fits; a control that takes
// the focus scrolls into view. The window's own size then reads smaller than it asked for.
// Tables of controls set this up for their window (buildControls); calling it again
// changes nothing.
void fitToScreen(QWidget* window);

// Keeps the keyboard on what the window shows: a control that lies wholly outside the
// window's client area, or in the part of a frame that the window cuts off, takes no focus
// (Tab passes it by, and the focus leaves it when it goes out of sight) until the window
// grows or the control moves so that it shows again; then it has its own focus policy back.
// A control keeps its value and enabled state either way. Tables of controls set this up
// for their window (buildControls); calling it again changes nothing.
void keepFocusInSight(QWidget* window);

// Data text (a unit's name, a file name, anything read from a file or a server) as the
// caption of a menu item, button or frame: every "&" doubled, so that it shows as itself
// and marks no access key.
QString escapeAccessKeys(const QString& text);
// The data text back from a caption made by escapeAccessKeys.
QString unescapeAccessKeys(const QString& caption);

} // namespace windows
