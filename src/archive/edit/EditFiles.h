#pragma once
// The files of an archive edit (EditArchive): the work subfolder of one edit, a staged file
// that goes unless it is put in place, and a file's identity, by which a new archive goes
// only in place of the file that was read. Plain helpers over the platform layer and the
// file services; they call nothing else of the edit.

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace archive::edit {

extern const QString CR;

// The work folder as a box names it.
QString workFolderShown();

// The library's account of a failure, with its Windows-1252 names shown as they are.
QString libraryText(const hpi::Result& result);

// The work subfolder of one edit; removed with everything in it when the edit ends.
class WorkSubfolder {
public:
    WorkSubfolder()
        : m_name(files::MakeTempSubfolder())
    {
    }
    ~WorkSubfolder()
    {
        if (m_name.isEmpty())
            return;
        files::PurgeDir(gamedata::TempDir + m_name + QLatin1Char('/'), QStringLiteral("*.*"));
        QDir().rmdir(gamedata::TempDir + m_name);
    }
    WorkSubfolder(const WorkSubfolder&) = delete;
    WorkSubfolder& operator=(const WorkSubfolder&) = delete;

    bool made() const { return !m_name.isEmpty(); }
    QString path() const { return gamedata::TempDir + m_name; }

private:
    QString m_name;
};

// Removes a staged file unless it was put in place.
class Staged {
public:
    explicit Staged(QString path = {})
        : m_path(std::move(path))
    {
    }
    ~Staged() { platform::discardStaged(m_path); }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    const QString& path() const { return m_path; }
    void set(QString path)
    {
        platform::discardStaged(m_path);
        m_path = std::move(path);
    }
    void placed() { m_path.clear(); }

private:
    QString m_path;
};

bool isRegularFile(const QString& path);

// The folder's index is told of the removal (platform/PathResolver.h).
bool removeFile(const QString& path, QString* error);

// Which file a path names: a new archive goes only in place of the file that was read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileIdentity> identityOf(const QString& path);
bool isTheFile(const std::optional<FileIdentity>& found, const FileIdentity& file);

// True when the name holds the file under exactly these bytes (another program may have
// renamed it to another case).
bool holdsExactName(const QString& path);

// The archive is still the file that was read, under the name it was read by.
bool stillTheFileRead(const QString& archive, const FileIdentity& read);

// Removes a file of ours that the edit no longer needs, while its name still holds the file
// that was kept there; the freeing of its storage keeps nobody waiting.
void removeWithoutWaiting(const QString& path, const FileIdentity& kept);

// The same file, or two files of the same bytes.
bool sameContents(const QString& a, const QString& b);

} // namespace archive::edit
