#pragma once
// Files of a folder tree that the program owns (the work folder, a work subfolder), read,
// written and removed without ever following a symbolic link below its root: the path is
// taken apart after the root and walked one folder at a time, each opened with O_NOFOLLOW,
// so a link planted anywhere inside (a folder replaced by a link, a file replaced by a
// link) cannot lead a write, a removal or a read outside. A path that is not lexically
// under the root is refused. Writes go through the atomic writer (temporary file, rename).

#include "platform/AtomicFile.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace platform {

// False with a reason (errno set) when the path is outside root, a folder on the way is a
// link or missing, or the write fails; a link at the file itself is replaced, not followed.
bool writeFileInside(const QString& root, const QString& path, std::string_view bytes, QString* error = nullptr,
                     Durability durability = Durability::NoFlush);

// The same for a content made piece by piece: fill writes it through the writer and returns
// false to give up, and nothing is put in place.
bool writeFileInside(const QString& root, const QString& path, const std::function<bool(AtomicWriter&)>& fill,
                     QString* error = nullptr, Durability durability = Durability::NoFlush);

// Removes the file (a link itself, never its target); true when nothing is left there.
bool removeFileInside(const QString& root, const QString& path, QString* error = nullptr);

// Reads a regular file whole; a link, a pipe or anything else is refused.
bool readFileInside(const QString& root, const QString& path, std::string& bytes, QString* error = nullptr);

// A file of a private folder that one task of ours fills while nothing reads it, and that
// the next start empties (the reading into the work folder): made in the open folder by name
// with its whole content, without the temporary file, the rename and the mode change of the
// atomic writer, with the mode new files get. Whatever stands under the name (a file of an
// earlier write, a link, a pipe) is removed first, never followed or written into; a
// content that cannot be written whole leaves no file. A killed run leaves at most one file
// cut short, which nothing takes for data: a reading that did not end counts as not read.
// False with errno set, ENOENT also when the file was removed while it was written.
bool writeNewFileAt(int folder, const QByteArray& name, std::string_view bytes);

// True when path names something lexically under root (not root itself).
bool isUnderFolder(const QString& root, const QString& path);

// A folder of such a tree opened once, walked down from root as above, so that its files are
// then reached by name alone (a link in a file's place is not followed either): for work that
// reads or writes many files of one folder.
class OwnedFolder {
public:
    // folder: root itself or a path lexically under it.
    OwnedFolder(const QString& root, const QString& folder);
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why it could not be opened: ENOENT when it does not exist, ELOOP when it is a link,
    // ENOTDIR when something else stands in its place, or what else open said.
    int openError() const { return m_error; }
    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }

    // The names of its regular files and of the links in it (never followed, so that reading
    // one fails), as the system gives them, in the folder's own order. False with errno set
    // when it cannot be listed.
    bool files(std::vector<std::string>& names) const;

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

// A scratch file of an owned folder: one that the program makes again at every start and
// that nothing else reads. It is opened once by name (not followed when it is a link), read
// whole and may then be rewritten in place, without the temporary file and the rename of the
// atomic writer: a run killed midway leaves a file that the next start removes with the rest
// of the work folder, and a write that fails removes the file, so that no later reading
// takes half of it for data. A file that cannot be written in place (not writable, or with a
// second name elsewhere) is replaced through the atomic writer instead.
class ScratchFile {
public:
    // shownPath names the file in error texts.
    ScratchFile(const OwnedFolder& folder, const QString& name, const QString& shownPath, bool writable);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Reads the file whole; a link, a pipe or anything but a regular file is refused.
    bool read(std::string& bytes, QString* error = nullptr);
    // Why it could not be opened (ELOOP: a link stands under its name), or 0.
    int openError() const { return m_openError; }
    // Makes bytes its whole content (after read).
    bool rewrite(std::string_view bytes, QString* error = nullptr);

private:
    int m_folder;
    QString m_name;
    QString m_shown;
    int m_fd = -1;
    int m_openError = 0;
    struct stat m_status {};
    bool m_inPlace = false; // open for writing, a regular file with no other name
};

} // namespace platform
