#pragma once
// Pieces the conflict dialogs share: build pictures by unit record number, reading numbers
// back from labels, opening a record's archive safely, and showing a conflict window.

#include "platform/Seams.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace fixing {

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
