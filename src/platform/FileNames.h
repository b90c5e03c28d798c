#pragma once
// File names on disk are bytes, and Qt reads them as UTF-8: what is not UTF-8 becomes U+FFFD,
// which no encoding turns back into the name, and may turn into another file's name. The
// program's text of a name that is not UTF-8 (a foreign name, as copied from an old disk) is
// its Windows-1252 text, as the game shows it. The folder listings that meet a foreign name
// keep its bytes, and nativePath turns a path made of such texts back into them: wherever a
// path from the file system goes back to it, nativePath stands where QFile::encodeName would.

#include <QByteArray>
#include <QString>

#include <string_view>

namespace platform {

// True for bytes that are UTF-8 and come back unchanged from Qt's decoding and encoding.
bool isUtf8Name(std::string_view bytes);

// The program's text of a name on disk: its UTF-8 text, or its Windows-1252 text when it is
// not UTF-8. Two names on disk may have one text (a foreign name and a UTF-8 one); the
// listings then take the UTF-8 one, and name the other as shadowed.
QString nameText(std::string_view bytes);

// The bytes of a path for the system. A component that is the text of a foreign name in its
// folder (as the folder's listing has it now) gives that name's bytes; one that names no
// entry of its folder, the bytes kept for it (keepNameBytes, decodePath); any other, its
// UTF-8. Costs what QFile::encodeName costs while no foreign name was met.
QByteArray nativePath(const QString& path);

// A path the system gave in bytes (a canonical path, a name it made) as the program's text;
// the bytes of its foreign components are kept for nativePath.
QString decodePath(const QByteArray& bytes);

// The file at path, not made yet, is to be named by these bytes (a backup named after an
// archive whose name is foreign): nativePath gives them for as long as no entry of the
// folder has the name's text otherwise.
void keepNameBytes(const QString& path, const QByteArray& bytes);

// The path with its last name extended by suffix (ASCII), in the bytes of that name: the
// backup of a foreign archive is the archive's own bytes and ".bak".
QString withSuffixKeepingBytes(const QString& path, const QString& suffix);

// True when the path's text goes back to the system as its own UTF-8, that is, it holds no
// foreign name; a folder that the program keeps as text (the work folder, the game folder)
// must be such a path.
bool isPlainPath(const QString& path);

// A name as one line: a line end shown as the sign of the return key (U+21B5), another
// control character as its sign in the Control Pictures block.
QString shownName(const QString& name);

// ---- for the listings (PathResolver) ----

// A foreign name's text was met: nativePath looks for it from now on.
void noteForeignText(const QString& text);
// True when a component with this text may stand for a foreign name.
bool mayBeForeign(const QString& text);

// How the listing of a folder (its bytes) has a name's text now: the text of a foreign name
// (its bytes), of a UTF-8 name, or of no name there (absent). Made by the resolver's
// listings, so that nativePath and the lookups see one listing of each folder.
struct ListedName {
    bool foreign = false;
    bool absent = true;
    QByteArray bytes;
};
ListedName listedName(const QByteArray& folder, const QString& text);

} // namespace platform
