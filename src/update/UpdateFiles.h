#pragma once
// Where the downloaded update is kept: a folder of the user's own (mode 0700) in the
// user's cache folder, never the program folder (often not writable, and a file or link
// planted there would be followed). Files in it are made new, without following links.

#include <QString>

namespace update {

// The reply of the download as received, and the updater made from it.
inline constexpr char DownloadName[] = "aupdate.exe";
inline constexpr char UpdaterName[] = "launch.exe";

// $XDG_CACHE_HOME/Varnholt/update, else $HOME/.cache/Varnholt/update (the environment as
// the system seam reports it); empty when neither is set.
QString UpdateFolderPath();

// The open update folder.
class UpdateFolder {
public:
    UpdateFolder() = default;
    ~UpdateFolder();
    UpdateFolder(const UpdateFolder&) = delete;
    UpdateFolder& operator=(const UpdateFolder&) = delete;

    // Opens the folder; with create, makes it and its missing parents first (mode 0700).
    // Refuses a folder that is a symbolic link or belongs to someone else; a folder of
    // ours that others may enter is closed to them. error gets the reason.
    bool open(bool create, QString* error = nullptr);
    const QString& path() const { return m_path; }
    QString filePath(const char* name) const;

    // A new file for writing (mode 0600); a left-over file of that name goes first. -1,
    // with the reason in error, when it cannot be made.
    int createFile(const char* name, QString* error);
    // Opens an existing file without following a link; -1 when it cannot.
    int openFile(const char* name, int flags) const;
    // Removes the file (a link is removed, not followed); true when it is gone.
    bool removeFile(const char* name) const;
    bool renameFile(const char* from, const char* to) const;

private:
    int m_fd = -1;
    QString m_path;
};

// Start-up: removes the update files a former run left in the update folder.
void DeleteDownloadLeftovers();

} // namespace update
