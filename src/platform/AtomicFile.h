#pragma once
// The one way the program writes a file: the whole content goes to a new temporary file
// beside the target (created without following links), is flushed to disk, gets the mode
// of the file it replaces and is renamed over the target; then the folder is flushed. A
// reader sees the old file or the new one, never a part; a failure leaves the target as
// it was and removes the temporary file. A symbolic link at the target is replaced, never
// followed.
//
// Temporary files are hidden and named ".vrnh-" + target name + "-XXXXXX.tmp", so that a
// start after a crash can recognise (and remove) the ones a killed run left behind. Where
// that name would be longer than the folder takes, it is ".vrnh~" + as much of the start of
// the target name as fits + "-XXXXXX.tmp", which does not say its target. A file kept aside
// under a temporary name while a new file takes its own (stageCopy and stageLinkOrCopy of a
// file beside itself) always gets the first form, or is refused: the start-up puts such a
// file back by the target its name holds.

#include <QByteArray>
#include <QString>

#include <cstddef>

#include <optional>
#include <string_view>

namespace platform {

// Work-folder files are scratch copies made again at every start: they skip the flushes,
// which would cost a disk round trip per file when thousands are written.
enum class Durability { Flush, NoFlush };

bool writeFileAtomic(const QString& path, std::string_view bytes, QString* error = nullptr,
                     Durability durability = Durability::Flush);
// The same for the file `name` of an open folder (its descriptor); shownPath names the
// file in error texts. What leads to the folder is the caller's business.
bool writeFileAtomicAt(int folder, const QString& name, std::string_view bytes, const QString& shownPath,
                       QString* error = nullptr, Durability durability = Durability::Flush);

// A file written in pieces, put in place as writeFileAtomicAt puts a whole content: a new
// temporary file beside `name` in the open folder (created without following links), which
// commit flushes, gives the mode of the file it replaces and renames over it. Nothing is
// left of it unless committed. nameOnDisk: the name's bytes where they are not its UTF-8 (a
// name that is not UTF-8, platform/FileNames.h).
class AtomicWriter {
public:
    AtomicWriter(int folder, const QString& name, const QString& shownPath, Durability durability = Durability::Flush,
                 const QByteArray& nameOnDisk = QByteArray());
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // False once anything failed; error() says what.
    bool ok() const { return m_fd >= 0 && m_error.isEmpty(); }
    bool write(const char* data, std::size_t size);
    bool commit();
    const QString& error() const { return m_error; }

private:
    void discard();

    int m_folder;
    QByteArray m_target;
    QByteArray m_temp;
    QString m_shown;
    Durability m_durability;
    int m_fd = -1;
    QString m_error;
};

// A copy of from, flushed, with from's mode, in a new temporary file beside target; the
// temporary's path, or nothing (with the reason) when it cannot be made. Nothing is
// renamed yet: commitStaged puts it in place, discardStaged removes it.
std::optional<QString> stageCopy(const QString& from, const QString& target, QString* error = nullptr);
// The same as stageCopy, made as a second name (a hard link) of from where the file system
// allows it, which costs no copy. Only for a file that is never written into afterwards,
// such as an archive about to be replaced by a new file renamed over it.
std::optional<QString> stageLinkOrCopy(const QString& from, const QString& target, QString* error = nullptr);
// A new temporary file beside target, empty, for a writer that fills it itself.
std::optional<QString> stageEmpty(const QString& target, QString* error = nullptr);
// Renames the staged file over target and flushes the folder.
bool commitStaged(const QString& staged, const QString& target, QString* error = nullptr);
void discardStaged(const QString& staged);
// Gives the file from the name to while to names nothing (renameWithoutReplacing), tells the
// folders' listings and flushes the folders; never replaces anything. False with the reason.
bool renameToFreeName(const QString& from, const QString& to, QString* error = nullptr);

// True for the names of the temporary files above (the bare file name), of both forms.
bool isAtomicTemporaryName(const QString& fileName);
// The name of the target such a temporary file was made beside ("a.ufo.bak" for
// ".vrnh-a.ufo.bak-Ab3xYz.tmp"); nothing for other names and for the shortened form.
std::optional<QString> atomicTemporaryTarget(const QString& fileName);

// Flushes a folder's entries (a rename inside it) to disk.
bool flushFolder(const QString& folder);

} // namespace platform
