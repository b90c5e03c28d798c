#pragma once
// Pieces the conflict dialogs share: the stock pictures, clickable pictures, buttons whose
// captions wrap, build pictures by unit record number, reading numbers back from labels,
// and opening a record's archive safely.

#include "platform/Seams.h"

#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace fixing {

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

// Paints the button's caption wrapped onto more lines when it is too long for one. The
// button carries the property WrapsCaption (true).
void wrapCaption(QPushButton* button);

// Loads the picture file into image. False, and image unchanged, when path is empty or
// the file is missing or not a picture.
bool loadPicture(QLabel* image, const QString& path);

// The build picture of unit record unitIndex, made first when it is missing; the empty
// text when there is no such record among the loaded units or no picture can be had.
QString buildPictureOf(int unitIndex);

// The whole-number value of a label's text (its numeric prefix, rounded); 0 when the
// text holds no number or one outside 32 bits.
int wholeNumber(const QString& text);

// The archive name of a record as a full path in the game folder; the empty text, after
// telling the user, when the name is not a bare file name.
QString archivePathOf(const QString& archiveName, QWidget* parent);

// Shows a conflict window modally and runs its AutoFixOnActivate once it is up (unless
// something destroyed it first). Returns when the window is hidden or unloaded.
template <typename Window> void showAndActivate(Window* window)
{
    QPointer<Window> self(window);
    platform::modal().showModal(window, [self] {
        if (self)
            self->AutoFixOnActivate();
    });
}

} // namespace fixing
