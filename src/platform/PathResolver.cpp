#include "platform/PathResolver.h"

#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

QStringList components(const QString& relative)
{
    QStringList parts;
    QString current;
    for (QChar c : relative) {
        if (isSeparator(c)) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

QString join(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The entry's order: bytes of its Windows-1252 form, which for decoded names is their
// character order.
bool byteLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = byteOf1252(a[i].unicode());
        const int y = byteOf1252(b[i].unicode());
        const int kx = x >= 0 ? x : 256 + a[i].unicode();
        const int ky = y >= 0 ? y : 256 + b[i].unicode();
        if (kx != ky)
            return kx < ky;
    }
    return a.size() < b.size();
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The bytes of the path with the symbolic links of its existing part followed; the part that
// does not exist yet is appended as it stands. Empty when a link leads nowhere. Bytes, so
// that a foreign name and a UTF-8 name of one text are never taken for one another.
QByteArray realPath(const QString& path)
{
    QByteArray existing = nativePath(absoluteClean(path));
    QByteArray rest;
    for (;;) {
        struct stat st {};
        if (::stat(existing.constData(), &st) == 0)
            break;
        if (::lstat(existing.constData(), &st) == 0)
            return {}; // a dangling link: its target is unknown ground
        const qsizetype cut = existing.lastIndexOf('/');
        if (cut < 0 || existing == "/")
            return {};
        rest.prepend(existing.mid(cut));
        existing = cut == 0 ? QByteArrayLiteral("/") : existing.left(cut);
    }
    char* const resolved = ::realpath(existing.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    if (result == "/" && rest.startsWith('/'))
        result.clear();
    return result + rest;
}

bool isFolder(const QString& path)
{
    struct stat st {};
    return ::stat(nativePath(path.isEmpty() ? QStringLiteral(".") : path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One entry of a folder as read: its text, and its bytes when its name is foreign.
struct ReadEntry {
    QString text;
    QByteArray foreign; // empty for a UTF-8 name
    unsigned char type = DT_UNKNOWN;
};

// The entries of an open folder, "." and ".." left out. A foreign name whose text is also the
// name of a UTF-8 entry cannot be told from it by its text: it is left out, and named in
// shadowed.
std::vector<ReadEntry> readEntries(DIR* dir, QStringList* shadowed = nullptr)
{
    std::vector<ReadEntry> entries;
    bool anyForeign = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string_view bytes(entry->d_name);
        ReadEntry read;
        read.type = entry->d_type;
        if (isUtf8Name(bytes)) {
            read.text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        } else {
            read.text = decode1252(bytes);
            read.foreign = QByteArray(bytes.data(), qsizetype(bytes.size()));
            anyForeign = true;
        }
        entries.push_back(std::move(read));
    }
    if (!anyForeign)
        return entries;
    QSet<QString> plain;
    for (const ReadEntry& entry : entries)
        if (entry.foreign.isEmpty())
            plain.insert(entry.text);
    std::erase_if(entries, [&](const ReadEntry& entry) {
        if (entry.foreign.isEmpty())
            return false;
        if (!plain.contains(entry.text)) {
            noteForeignText(entry.text);
            return false;
        }
        if (shadowed)
            shadowed->push_back(entry.text);
        return true;
    });
    return entries;
}

// The entries of the folder at path (its bytes); none when it cannot be read.
std::vector<ReadEntry> readFolder(const QByteArray& path, QStringList* shadowed = nullptr)
{
    DIR* const dir = ::opendir(path.constData());
    if (!dir)
        return {};
    std::vector<ReadEntry> entries = readEntries(dir, shadowed);
    ::closedir(dir);
    return entries;
}

} // namespace

namespace {

// The listings of the folders names were looked up in, by folder (device and inode). A
// folder's listing is used again while its modification time is the one the listing knows:
// any entry made, removed or renamed in it changes that time, whoever did it. A listing made
// in the clock tick of the folder's last change could miss a change later in that tick, so
// it is trusted only once the folder's time lies before the listing's start.
//
// The program's own changes (OwnFolderChange) are entered into the listing as they happen,
// so writing into a folder never makes it listed again. Own changes on several threads run
// side by side, as a run that lasts while any of them is under way; meanwhile lookups use
// the listing as it stands. Each change notes the folder's time before its step and once the
// step is done; a time taken while no step of ours was under way is a time seen. When the
// run ends, the listing is trusted at the folder's time then only if every time seen during
// the run is one the run's own steps produced: each step leaves at most one once it is done,
// later than the time before it and no later than the time once it was done. A time left
// over was made by someone else, and the next lookup lists the folder again. (A change from
// outside while a step of ours is under way cannot be told from that step's own.)
struct Span {
    timespec before{};
    timespec after{};
};

// What a run of own changes saw of its folder.
struct OwnRun {
    timespec start{};          // the folder's time when the run began: the listing is true there
    std::vector<Span> changes; // one per change told
    std::vector<timespec> seen;
    bool untold = false; // a change ended without saying what it did
    bool tooLong = false;

    void clear() { *this = OwnRun{}; }
    bool onlyOwnTimes() const;
};

struct Listing {
    std::uint64_t serial = 0; // tells a listing made again from the one a change joined
    timespec changed{};
    bool trusted = false;
    int underWay = 0; // own changes begun and not yet ended
    int open = 0;     // of those, the ones whose step may be under way (after() not called yet)
    OwnRun run;
    QHash<QString, QString> names;      // lower-cased name -> the first of its case variants
    QHash<QString, QStringList> others; // lower-cased name -> its other case variants, if any
    QHash<QString, QByteArray> foreign; // the text of a foreign name -> its bytes

    void add(const QString& name);
    void remove(const QString& name);
    bool has(const QString& name) const;
};

bool Listing::has(const QString& name) const
{
    const QString key = lower1252(name);
    const auto it = names.constFind(key);
    if (it == names.constEnd())
        return false;
    if (*it == name)
        return true;
    const auto variants = others.constFind(key);
    return variants != others.constEnd() && variants->contains(name);
}

void Listing::add(const QString& name)
{
    const QString key = lower1252(name);
    auto it = names.find(key);
    if (it == names.end()) {
        names.insert(key, name);
        return;
    }
    if (*it == name)
        return;
    QStringList& variants = others[key];
    if (variants.contains(name))
        return;
    if (byteLess(name, *it)) {
        variants.push_back(*it);
        *it = name;
    } else {
        variants.push_back(name);
    }
}

void Listing::remove(const QString& name)
{
    foreign.remove(name);
    const QString key = lower1252(name);
    auto it = names.find(key);
    if (it == names.end())
        return;
    auto variants = others.find(key);
    if (*it != name) {
        if (variants != others.end() && variants->removeOne(name) && variants->isEmpty())
            others.erase(variants);
        return;
    }
    if (variants == others.end()) {
        names.erase(it);
        return;
    }
    // The next variant in order takes the removed one's place.
    const auto next = std::min_element(variants->begin(), variants->end(), byteLess);
    *it = *next;
    variants->erase(next);
    if (variants->isEmpty())
        others.erase(variants);
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool operator<(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Past so many changes in one run its times are no longer kept, and the folder is listed
// again after it.
constexpr std::size_t RunChangesMax = 1u << 16;

// Every time seen after the run's start is given a change of its own that could have
// produced it (before < time <= after). Times taken earliest first, each by the change that
// is done first among those that could have made it, which finds such an assignment
// whenever there is one.
bool OwnRun::onlyOwnTimes() const
{
    if (untold || tooLong)
        return false;
    const auto earlier = [](const timespec& a, const timespec& b) { return a < b; };
    std::vector<timespec> times;
    for (const timespec& t : seen)
        if (start < t)
            times.push_back(t);
    std::sort(times.begin(), times.end(), earlier);
    times.erase(std::unique(times.begin(), times.end(), [](const timespec& a, const timespec& b) { return a == b; }),
                times.end());
    std::vector<Span> spans = changes;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.before < b.before; });
    const auto laterDone = [](const timespec& a, const timespec& b) { return b < a; };
    std::priority_queue<timespec, std::vector<timespec>, decltype(laterDone)> open(laterDone);
    std::size_t next = 0;
    for (const timespec& t : times) {
        while (next < spans.size() && spans[next].before < t)
            open.push(spans[next++].after);
        while (!open.empty() && open.top() < t)
            open.pop();
        if (open.empty())
            return false;
        open.pop();
    }
    return true;
}

// Folders kept; past this the listings start again (a run looks into a few dozen).
constexpr std::size_t ListingsMax = 256;

using FolderId = std::pair<dev_t, ino_t>;

std::mutex s_listingsMutex;
std::uint64_t s_listingsMade = 0;
std::map<FolderId, Listing>& listings()
{
    static std::map<FolderId, Listing> cache;
    return cache;
}

// The listing a change joined, while it is still the one kept for its folder; null when
// it is not (the folder was listed again). Called with the listings' lock held.
Listing* joinedListing(std::uint64_t device, std::uint64_t inode, std::uint64_t serial)
{
    const auto it = listings().find(FolderId{dev_t(device), ino_t(inode)});
    return it != listings().end() && it->second.serial == serial ? &it->second : nullptr;
}

Listing listFolderNames(const QByteArray& where, const struct stat& st)
{
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    Listing listing;
    listing.serial = s_listingsMade + 1;
    listing.changed = st.st_mtim;
    listing.trusted = st.st_mtim < start;
    const std::vector<ReadEntry> entries = readFolder(where);
    listing.names.reserve(qsizetype(entries.size()));
    for (const ReadEntry& entry : entries) {
        listing.add(entry.text);
        if (!entry.foreign.isEmpty())
            listing.foreign.insert(entry.text, entry.foreign);
    }
    ++s_listingsMade;
    return listing;
}

// The listing of the folder at where (its bytes; st its state, taken before the lock), made
// again when it is not current. Null when the folder changed into another meanwhile. Called
// with the listings' lock held.
Listing* currentListing(const QByteArray& where, struct stat& st)
{
    std::map<FolderId, Listing>& cache = listings();
    const FolderId id{st.st_dev, st.st_ino};
    auto it = cache.find(id);
    const auto current = [&] {
        return it != cache.end() && it->second.trusted && (it->second.underWay > 0 || it->second.changed == st.st_mtim);
    };
    // The folder's time was taken before the lock: an own change may have ended since.
    if (!current() && it != cache.end() &&
        (::stat(where.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || FolderId{st.st_dev, st.st_ino} != id))
        return nullptr;
    if (!current()) {
        Listing listing = listFolderNames(where, st);
        if (it != cache.end()) {
            it->second = std::move(listing);
        } else {
            if (cache.size() >= ListingsMax)
                std::erase_if(cache, [](const auto& entry) { return entry.second.underWay == 0; });
            it = cache.emplace(id, std::move(listing)).first;
        }
    }
    return &it->second;
}

} // namespace

std::optional<QString> findNoCase(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QByteArray where = nativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    struct stat st {};
    if (::stat(where.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;

    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    const Listing* const listing = currentListing(where, st);
    if (!listing)
        return std::nullopt;
    const auto found = listing->names.constFind(lower1252(name));
    if (found == listing->names.constEnd())
        return std::nullopt;
    return *found;
}

ListedName listedName(const QByteArray& folder, const QString& text)
{
    ListedName listed;
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return listed;
    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    const Listing* const listing = currentListing(folder, st);
    if (!listing)
        return listed;
    const auto foreign = listing->foreign.constFind(text);
    if (foreign != listing->foreign.constEnd()) {
        listed.foreign = true;
        listed.absent = false;
        listed.bytes = *foreign;
    } else {
        listed.absent = !listing->has(text);
    }
    return listed;
}

std::uint64_t folderListingsMade()
{
    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    return s_listingsMade;
}

// ---- the program's own changes ----------------------------------------------------------------

namespace {

bool folderStat(int fd, const QByteArray& path, struct stat& st)
{
    const int result = fd >= 0 ? ::fstat(fd, &st) : ::stat(path.constData(), &st);
    return result == 0 && S_ISDIR(st.st_mode);
}

} // namespace

OwnFolderChange::OwnFolderChange(int folder)
    : m_fd(folder)
{
    before();
}

OwnFolderChange::OwnFolderChange(const QString& folder)
    : m_path(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder))
{
    before();
}

OwnFolderChange::~OwnFolderChange()
{
    if (m_listing == 0)
        return;
    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    Listing* const joined = joinedListing(m_device, m_inode, m_listing);
    if (!joined)
        return;
    Listing& listing = *joined;
    OwnRun& run = listing.run;
    if (m_open)
        --listing.open;
    run.untold = run.untold || !m_told;
    if (--listing.underWay > 0)
        return;
    // The run has ended (no change of ours can begin while the lock is held): the listing is
    // true at the folder's time now if every time seen was one of ours.
    const int err = errno;
    struct stat st {};
    const bool same = folderStat(m_fd, m_path, st) && st.st_dev == dev_t(m_device) && st.st_ino == ino_t(m_inode);
    if (same)
        run.seen.push_back(st.st_mtim);
    listing.trusted = same && run.onlyOwnTimes();
    if (listing.trusted)
        listing.changed = st.st_mtim;
    run.clear();
    errno = err;
}

void OwnFolderChange::before()
{
    const int err = errno;
    struct stat st {};
    const bool known = folderStat(m_fd, m_path, st);
    if (!known) {
        errno = err;
        return;
    }
    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    const auto it = listings().find(FolderId{st.st_dev, st.st_ino});
    if (it == listings().end()) {
        errno = err;
        return;
    }
    Listing& listing = it->second;
    const auto sameFolder = [&] { return folderStat(m_fd, m_path, st) && FolderId{st.st_dev, st.st_ino} == it->first; };
    if (listing.underWay == 0) {
        // A run begins only on a listing that is true now; one that missed a change from
        // outside is made again at the next lookup. The time was taken before the lock: a run
        // of ours may have ended since.
        const auto isTrue = [&] { return listing.trusted && listing.changed == st.st_mtim; };
        if (!isTrue() && (!sameFolder() || !isTrue())) {
            listing.trusted = false;
            errno = err;
            return;
        }
        listing.run.clear();
        listing.run.start = st.st_mtim;
    } else if (listing.open == 0) {
        // No step of ours is under way: the folder's time now is one our finished steps
        // produced, or someone else's.
        if (!sameFolder())
            listing.run.untold = true;
        else if (listing.run.seen.size() < 2 * RunChangesMax)
            listing.run.seen.push_back(st.st_mtim);
    }
    errno = err;
    ++listing.underWay;
    ++listing.open;
    m_open = true;
    m_listing = listing.serial;
    m_device = it->first.first;
    m_inode = it->first.second;
    m_before = st.st_mtim;
}

void OwnFolderChange::after(const QString& added, const QString& removed)
{
    const bool again = m_told;
    m_told = true;
    if (m_listing == 0)
        return;
    const std::lock_guard<std::mutex> lock(s_listingsMutex);
    Listing* const joined = joinedListing(m_device, m_inode, m_listing);
    if (!joined)
        return;
    Listing& listing = *joined;
    OwnRun& run = listing.run;
    if (m_open) {
        --listing.open;
        m_open = false;
    }
    // The folder's time once this step is done: this step's own, or a later one. Unless another
    // step of ours is under way, it is also a time seen.
    const int err = errno;
    struct stat st {};
    const bool same = folderStat(m_fd, m_path, st) && st.st_dev == dev_t(m_device) && st.st_ino == ino_t(m_inode);
    errno = err;
    // A second step through one object is not followed; a foreign name is told by its text
    // alone, not its bytes. The folder is listed again after either.
    const bool foreign = mayBeForeign(added) || mayBeForeign(removed);
    if (!same || again || foreign) {
        run.untold = true;
    } else if (run.changes.size() >= RunChangesMax) {
        run.tooLong = true;
    } else {
        // A change that added and removed nothing produced no time of the folder.
        if (!added.isEmpty() || !removed.isEmpty())
            run.changes.push_back(Span{m_before, st.st_mtim});
        if (listing.open == 0)
            run.seen.push_back(st.st_mtim);
    }
    if (!removed.isEmpty())
        listing.remove(removed);
    if (!added.isEmpty())
        listing.add(added);
}

bool makeFolder(const QString& path, int mode)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    OwnFolderChange change(info.path());
    if (::mkdir(nativePath(clean).constData(), mode_t(mode)) != 0)
        return false;
    change.after(info.fileName());
    return true;
}

QString resolvePath(const QString& base, const QString& relative)
{
    QString result = base;
    bool searching = isFolder(base);
    for (const QString& part : components(relative)) {
        if (part.isEmpty())
            continue;
        QString name = part;
        if (searching && part != QLatin1String(".") && part != QLatin1String("..")) {
            if (const std::optional<QString> found = findNoCase(result, part))
                name = *found;
            else
                searching = false;
        }
        result = join(result, name);
        if (searching && !isFolder(result))
            searching = false;
    }
    return result;
}

namespace {

// A name without separators; not empty, not "." or "..", no ':' and no control character.
bool isSafeComponent(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char(':') || isControl(c); });
}

} // namespace

bool isSafeName(const QString& name)
{
    return std::none_of(name.begin(), name.end(), isSeparator) && isSafeComponent(name);
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || isSeparator(path.front()))
        return false;
    // Component by component, without making any of them: it runs for every archive entry.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i]))
            continue;
        if (!isSafeComponent(QStringView(path).sliced(start, i - start)))
            return false;
        start = i + 1;
    }
    return true;
}

bool isInside(const QString& folder, const QString& path)
{
    const QByteArray root = realPath(folder);
    const QByteArray target = realPath(path);
    if (root.isEmpty() || target.isEmpty())
        return false;
    if (target == root)
        return true;
    const QByteArray prefix = root.endsWith('/') ? root : root + '/';
    return target.startsWith(prefix);
}

std::optional<QString> resolveInside(const QString& base, const QString& relative)
{
    if (!isSafeRelativePath(relative))
        return std::nullopt;
    const QString resolved = resolvePath(base, relative);
    if (!isInside(base, resolved))
        return std::nullopt;
    return resolved;
}

bool wildcardMatch(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*"))
        return true; // every name, with or without an extension
    // Iterative match with one backtrack point for the last '*'.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                          lower1252(pattern[p].unicode()) == lower1252(name[n].unicode()))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

void sortNoCase(QStringList& names)
{
    // The order of lessNoCase, with each name's keys made once rather than at every
    // comparison: the characters lower-cased, then as they are, each as its byte (a
    // character of no byte after all bytes). The keys of all names lie in one buffer as
    // bytes that compare as the characters do, one byte a character where every character
    // has a byte, else three, most significant first: a pair of strings for each name cost
    // an allocation each, and the sort a cache miss at every comparison.
    const std::size_t count = std::size_t(names.size());
    if (count < 2)
        return;
    std::size_t width = 1;
    std::vector<std::size_t> start(count + 1, 0); // of name i's keys, folded then exact
    for (std::size_t i = 0; i < count; ++i) {
        const QString& name = names.at(qsizetype(i));
        for (const QChar c : name)
            if (c.unicode() >= 0x80 && byteOf1252(c.unicode()) < 0)
                width = 3;
        start[i + 1] = start[i] + 2 * std::size_t(name.size()) * width;
    }
    const auto keyOf = [](char16_t c) {
        const int b = byteOf1252(c);
        return char32_t(b >= 0 ? b : 256 + c);
    };
    std::string keys(start[count], '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const QString& name = names.at(qsizetype(i));
        char* folded = keys.data() + start[i];
        char* exact = folded + std::size_t(name.size()) * width;
        for (const QChar ch : name) {
            const char16_t c = ch.unicode();
            const char32_t f = c < 0x80 ? (c >= u'A' && c <= u'Z' ? c + 0x20 : c) : keyOf(lower1252(c));
            const char32_t e = c < 0x80 ? c : keyOf(c);
            for (std::size_t k = width; k-- > 0;) {
                *folded++ = char(f >> (8 * k));
                *exact++ = char(e >> (8 * k));
            }
        }
    }
    const auto folded = [&](std::size_t i) {
        return std::string_view(keys.data() + start[i], (start[i + 1] - start[i]) / 2);
    };
    const auto exact = [&](std::size_t i) {
        const std::size_t half = (start[i + 1] - start[i]) / 2;
        return std::string_view(keys.data() + start[i] + half, half);
    };

    // The first eight bytes of the folded key, as a number, decide most comparisons alone.
    struct Entry {
        std::uint64_t head = 0;
        std::uint32_t name = 0;
    };
    std::vector<Entry> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = folded(i);
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k)
            head = head << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        order[i] = Entry{head, std::uint32_t(i)};
    }
    std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (const int c = folded(a.name).compare(folded(b.name)))
            return c < 0;
        return exact(a.name) < exact(b.name);
    });

    QStringList sorted;
    sorted.reserve(qsizetype(count));
    for (const Entry& entry : order)
        sorted.push_back(std::move(names[qsizetype(entry.name)]));
    names = std::move(sorted);
}

QStringList listFolder(const QString& folder, const QString& patterns, ListKind kind, QStringList* shadowed)
{
    QStringList wanted;
    for (const QString& p : patterns.split(QLatin1Char(';'))) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            wanted.push_back(t);
    }
    const auto matches = [&](const QString& name) {
        return wanted.isEmpty() ||
               std::any_of(wanted.begin(), wanted.end(), [&](const QString& p) { return wildcardMatch(name, p); });
    };
    const bool files = kind == ListKind::Files || kind == ListKind::Both;
    const bool folders = kind == ListKind::Folders || kind == ListKind::Both;
    if (shadowed)
        shadowed->clear();
    QStringList names;
    DIR* const dir = ::opendir(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return names;
    QStringList hidden;
    for (const ReadEntry& entry : readEntries(dir, &hidden)) {
        if (!matches(entry.text))
            continue;
        // Links are followed; a dangling one, a socket or a device is neither.
        bool isFile = entry.type == DT_REG;
        bool isDir = entry.type == DT_DIR;
        if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            const QByteArray name = entry.foreign.isEmpty() ? entry.text.toUtf8() : entry.foreign;
            struct stat st {};
            if (::fstatat(::dirfd(dir), name.constData(), &st, 0) == 0) {
                isFile = S_ISREG(st.st_mode);
                isDir = S_ISDIR(st.st_mode);
            }
        }
        if ((isFile && files) || (isDir && folders))
            names.push_back(entry.text);
    }
    ::closedir(dir);
    if (shadowed) {
        for (const QString& name : hidden)
            if (matches(name))
                shadowed->push_back(name);
        sortNoCase(*shadowed);
    }
    sortNoCase(names);
    return names;
}

namespace {

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

} // namespace

QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

FolderIndex::FolderIndex(const QString& root)
    : m_root(withoutTrailingSeparator(root))
{
}

FolderIndex::FolderIndex(const QString& root, int rootFd)
    : m_root(withoutTrailingSeparator(root))
    , m_rootFd(rootFd)
{
}

FolderIndex::~FolderIndex()
{
    for (auto& [key, folder] : m_folders)
        if (folder.ownsFd && folder.fd >= 0)
            ::close(folder.fd);
}

// The folder of a relative folder path ("" for the root), resolved once.
FolderIndex::Folder& FolderIndex::folderAt(const QString& folderPart)
{
    if (m_rootFd < 0) {
        Folder& folder = m_folders[lower1252(folderPart)];
        if (!folder.resolved) {
            folder.resolved = true;
            folder.path = folderPart.isEmpty() ? std::optional<QString>(m_root) : resolveInside(m_root, folderPart);
        }
        return folder;
    }
    QString key = lower1252(folderPart);
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Folder& folder = m_folders[key];
    if (folder.resolved)
        return folder;
    folder.resolved = true;
    if (folderPart.isEmpty()) {
        folder.path = m_root;
        folder.fd = m_rootFd;
        return folder;
    }
    const qsizetype cut = std::max(folderPart.lastIndexOf(QLatin1Char('\\')), folderPart.lastIndexOf(QLatin1Char('/')));
    Folder& parent = folderAt(cut < 0 ? QString() : folderPart.left(cut));
    const QString part = folderPart.mid(cut + 1);
    if (!parent.listed && parent.fd >= 0)
        list(parent);
    const auto found = parent.names.find(lower1252(part));
    const QString name = found != parent.names.end() ? found->second : part;
    folder.path = *parent.path + QLatin1Char('/') + name;
    if (parent.fd < 0) {
        folder.error = parent.error;
        return folder;
    }
    folder.fd =
        ::openat(parent.fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    folder.error = folder.fd < 0 ? errno : 0;
    // A link in a folder's place is never entered, whatever it points to.
    if (folder.error == ENOTDIR) {
        struct stat st {};
        if (::fstatat(parent.fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            folder.error = ELOOP;
    }
    folder.ownsFd = folder.fd >= 0;
    return folder;
}

std::optional<FolderIndex::Target> FolderIndex::resolve(const QString& relative)
{
    if (!isSafeRelativePath(relative))
        return std::nullopt;
    const qsizetype cut = std::max(relative.lastIndexOf(QLatin1Char('\\')), relative.lastIndexOf(QLatin1Char('/')));
    // Entries come folder by folder: the last folder is found without a look-up.
    const QStringView folderPart = QStringView(relative).left(std::max<qsizetype>(cut, 0));
    if (!m_lastFolder || folderPart != m_lastFolderPart) {
        m_lastFolderPart = folderPart.toString();
        m_lastFolder = &folderAt(m_lastFolderPart);
    }
    Folder& folder = *m_lastFolder;
    if (!folder.path)
        return std::nullopt;
    if (!folder.listed)
        list(folder);
    // One text made for each of key, name and path: this runs for every file written.
    const QStringView name = QStringView(relative).sliced(cut + 1);
    Target target;
    target.fileKey.resize(name.size());
    std::transform(name.begin(), name.end(), target.fileKey.begin(),
                   [](QChar c) { return QChar(lower1252(c.unicode())); });
    const auto it = folder.names.find(target.fileKey);
    target.known = it != folder.names.end();
    target.fileName = target.known ? it->second : name.toString();
    target.path.reserve(folder.path->size() + 1 + target.fileName.size());
    target.path.append(*folder.path).append(QLatin1Char('/')).append(target.fileName);
    target.folder = &folder;
    return target;
}

std::optional<QString> FolderIndex::existingInside(const QString& relative)
{
    const std::optional<Target> target = resolve(relative);
    if (!target)
        return std::nullopt;
    if (isLink(target->path) && !isInside(m_root, target->path))
        return std::nullopt;
    return target->path;
}

void FolderIndex::noteWritten(const Target& target, bool written)
{
    if (target.known || (!written && !exists(target.path)))
        return;
    // A name taken meanwhile keeps the spelling it has.
    target.folder->names.try_emplace(target.fileKey, target.fileName);
}

void FolderIndex::noteNotWritten(const Target& target)
{
    if (target.known || exists(target.path))
        return;
    const auto it = target.folder->names.find(target.fileKey);
    if (it != target.folder->names.end() && it->second == target.fileName)
        target.folder->names.erase(it);
}

void FolderIndex::list(Folder& folder)
{
    folder.listed = true;
    std::vector<ReadEntry> entries;
    if (folder.fd >= 0) {
        // Through the descriptor, by a copy of it, which the listing takes and closes.
        const int fd = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
        DIR* const dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::rewinddir(dir);
        entries = readEntries(dir);
        ::closedir(dir);
        // Files are made here by their names' UTF-8: a foreign name is none of the program's.
        std::erase_if(entries, [](const ReadEntry& entry) { return !entry.foreign.isEmpty(); });
    } else if (folder.path && folder.error == 0) {
        entries = readFolder(nativePath(*folder.path));
    }
    for (const ReadEntry& entry : entries) {
        const QString& name = entry.text;
        const QString key = lower1252(name);
        // Of names differing only in case the first in order wins, as with resolvePath.
        const auto [it, added] = folder.names.emplace(key, name);
        if (!added && byteLess(name, it->second))
            it->second = name;
    }
}

} // namespace platform
