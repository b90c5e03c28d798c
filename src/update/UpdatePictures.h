#pragma once
// The two 48 x 48 pictures of the update window, drawn in code.

#include <QPixmap>

namespace update {

// A globe behind two computers linked by a line.
QPixmap linkedComputersPicture();
// A globe behind two folders linked by a network line.
QPixmap linkedFoldersPicture();

} // namespace update
