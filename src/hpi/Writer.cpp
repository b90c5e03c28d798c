#include "hpi.h"

#include "Chunk.h"
#include "Crypt.h"
#include "Directory.h"
#include "Format.h"
#include "ReaderImpl.h"
#include "TempName.h"
#include "fileio/WriteAll.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hpi {

namespace {

constexpr std::size_t kMaxThreads = 64;
constexpr std::size_t kDefaultMaxThreads = 8;
// Input read ahead of the compressors, and the input one job of chunks carries.
constexpr std::size_t kInFlightLimit = 64u << 20;
constexpr std::size_t kJobSize = 256u << 10;
// Files up to this size are read by a worker and compressed whole.
constexpr std::uint64_t kSmallFile = 1u << 20;
constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFFu;
// Stored data copied from another archive passes through in pieces of at most this size.
constexpr std::size_t kCopyPiece = 1u << 20;
// Files larger than kSmallFile are read and compressed in segments of this size, so that
// no file is ever held whole.
constexpr std::size_t kSegment = 4u << 20;

struct Node {
    std::string name;
    bool isFolder = true;
    // A file comes from one of: a disk file, bytes given in memory, or the stored data of an
    // entry of an open archive.
    std::string diskPath;
    std::uint64_t sizeHint = 0; // when added; the file is read again when packing
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    const Reader* copyFrom = nullptr;
    std::size_t copyItem = 0;
    std::map<std::string, std::unique_ptr<Node>> children; // by foldCase(name): the stored order
};

std::string_view withoutLeadingSeparator(std::string_view path)
{
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    return path;
}

std::string errnoText(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// Bytes read from a file; unlike a vector, not zero-filled before the read.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;

    std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    void allocate(std::size_t n)
    {
        bytes.reset(n ? new std::uint8_t[n] : nullptr);
        length = n;
    }
};

// Reads a whole file of at most `limit` bytes; an empty string or the reason it failed.
std::string readWhole(const std::string& path, Buffer& out, std::uint64_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errnoText("cannot read " + path, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "cannot read " + path + ": not a regular file";
    }
    if (std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        return path + " grew since it was added";
    }
    out.allocate(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return errnoText("cannot read " + path, err);
        }
        if (n == 0)
            break; // shrank while being read: take what is there
        done += std::size_t(n);
    }
    out.length = done;
    ::close(fd);
    return {};
}

// A file, or a segment of a large one, waiting to be written: its bytes, then its
// compressed chunks.
struct Pending {
    std::size_t file = 0;
    const std::string* diskPath = nullptr; // the file's node's, which outlives the pack
    std::size_t accounted = 0; // its share of the input in flight
    Buffer input;
    const std::uint8_t* data = nullptr; // the bytes to pack: input's, or given in memory
    std::size_t size = 0;
    std::vector<std::vector<std::uint8_t>> chunks;
    std::string error;
    std::atomic<std::size_t> remaining{0};
    // A segment of a file read in segments: the file's size and where the segment stands.
    bool segmented = false;
    std::uint64_t fileSize = 0;
    std::uint64_t firstChunk = 0;
    bool first = true;
    bool last = true;
    // Set when the file's stored data is copied from another archive instead.
    ReaderAccess::Impl* source = nullptr;
    std::size_t sourceItem = 0;

    void useInput()
    {
        data = input.data();
        size = input.size();
    }
};

// One chunk of a file already read, or a whole small file to read and compress.
struct Task {
    static constexpr std::size_t kWholeFile = std::size_t(-1);
    Pending* file;
    std::size_t chunk;
};

void compressChunk(Pending& file, std::size_t chunk, Method method, bool scramble, chunk::Encoder& encoder)
{
    const std::size_t begin = chunk * format::kChunkSize;
    const std::size_t length = std::min(format::kChunkSize, file.size - begin);
    encoder.encode(method, file.data + begin, length, scramble, file.chunks[chunk]);
}

std::size_t chunkCount(std::size_t size)
{
    return (size + format::kChunkSize - 1) / format::kChunkSize;
}

void runTask(const Task& task, Method method, bool scramble, chunk::Encoder& encoder)
{
    Pending& file = *task.file;
    if (task.chunk != Task::kWholeFile) {
        compressChunk(file, task.chunk, method, scramble, encoder);
        return;
    }
    file.error = readWhole(*file.diskPath, file.input, kSmallFile);
    file.useInput();
    if (!file.error.empty() || method == Method::Stored)
        return;
    file.chunks.resize(chunkCount(file.size));
    for (std::size_t c = 0; c < file.chunks.size(); ++c)
        compressChunk(file, c, method, scramble, encoder);
}

// Workers that compress chunks; files are written in order by the thread that owns the pool.
class Pool {
public:
    // Threads start with the first jobs: a repack that copies nearly everything starts one.
    Pool(unsigned threads, Method method, bool scramble)
        : m_method(method)
        , m_scramble(scramble)
        , m_maxThreads(threads)
    {
    }

    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    void submit(std::vector<Task>&& job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(job));
        }
        if (m_threads.size() < m_maxThreads) {
            try {
                m_threads.emplace_back([this] { work(); });
                return;
            } catch (const std::system_error&) {
                if (m_threads.empty())
                    throw;
                m_maxThreads = m_threads.size(); // go on with those there are
            }
        }
        m_work.notify_one();
    }

    // Waits until every chunk of `file` is compressed; false if a worker ran out of memory.
    bool wait(const Pending& file)
    {
        if (file.remaining.load() == 0)
            return !m_failed;
        std::unique_lock lock(m_mutex);
        m_waitingFor = &file;
        m_done.wait(lock, [&] { return file.remaining.load() == 0 || m_failed; });
        m_waitingFor = nullptr;
        return !m_failed;
    }

private:
    void work()
    {
        std::unique_ptr<chunk::Encoder> encoder;
        for (;;) {
            std::vector<Task> job;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            for (const Task& task : job) {
                try {
                    if (!encoder)
                        encoder = std::make_unique<chunk::Encoder>();
                    runTask(task, m_method, m_scramble, *encoder);
                } catch (const std::bad_alloc&) {
                    m_failed = true;
                }
                // Wake the writer only for the file it waits for: a wake-up per file
                // costs more than compressing a small one.
                // (Both sides use sequentially consistent atomics: either the writer sees
                // the count reach 0, or this sees the writer waiting.)
                if ((task.file->remaining.fetch_sub(1) == 1 && m_waitingFor.load() == task.file) || m_failed) {
                    std::lock_guard lock(m_mutex);
                    m_done.notify_all();
                }
            }
        }
    }

    Method m_method;
    bool m_scramble;
    std::size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::vector<Task>> m_queue;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    std::atomic<const Pending*> m_waitingFor{nullptr};
    std::vector<std::thread> m_threads;
};

// Buffered output at increasing file offsets, encrypted by offset on the way out.
class Output {
public:
    Output(int fd, std::uint64_t offset, std::uint8_t mask)
        : m_fd(fd)
        , m_offset(offset)
        , m_mask(mask)
    {
        m_buffer.reserve(kBufferSize);
    }

    std::uint64_t offset() const { return m_offset + m_buffer.size(); }

    bool write(const std::uint8_t* data, std::size_t size)
    {
        // A large piece goes out as it is, not through the buffer, when nothing needs
        // encrypting.
        if (m_mask == 0 && size >= kBufferSize) {
            if (!flush() || !fileio::writeAll(m_fd, data, size, m_offset))
                return false;
            m_offset += size;
            return true;
        }
        while (size) {
            const std::size_t n = std::min(size, kBufferSize - m_buffer.size());
            m_buffer.insert(m_buffer.end(), data, data + n);
            data += n;
            size -= n;
            if (m_buffer.size() == kBufferSize && !flush())
                return false;
        }
        return true;
    }

    // Drops what was written from `offset` on (at most offset()); later writes replace it.
    void rewind(std::uint64_t offset)
    {
        if (offset >= m_offset) {
            m_buffer.resize(std::size_t(offset - m_offset));
        } else {
            m_buffer.clear();
            m_offset = offset;
        }
    }

    // Overwrites bytes written before (below offset()), wherever they are by now.
    bool patch(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
    {
        if (offset < m_offset) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(size, m_offset - offset));
            std::vector<std::uint8_t> piece(data, data + n);
            crypt::apply(piece.data(), n, offset, m_mask);
            if (!fileio::writeAll(m_fd, piece.data(), n, offset))
                return false;
            offset += n;
            data += n;
            size -= n;
        }
        if (size)
            std::memcpy(m_buffer.data() + (offset - m_offset), data, size);
        return true;
    }

    bool flush()
    {
        crypt::apply(m_buffer.data(), m_buffer.size(), m_offset, m_mask);
        const bool ok = fileio::writeAll(m_fd, m_buffer.data(), m_buffer.size(), m_offset);
        m_offset += m_buffer.size();
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBufferSize = 1u << 20;
    int m_fd;
    std::uint64_t m_offset;
    std::uint8_t m_mask;
    std::vector<std::uint8_t> m_buffer;
};

enum class Copied { Yes, Unusable, WriteFailed };

// Copies the stored data of item `i` of `src` to `out` as it stands: the raw bytes of a
// stored file, or the chunk table and the chunks of a compressed one (decrypted from the
// source's key, scrambled as they were), never decompressed. What is copied is checked as a
// reader checks it (inside the file, sizes adding up, chunk headers, checksums); when
// something does not hold or cannot be read, `out` is rewound and Unusable returned with
// the reason.
class Copier {
public:
    std::string reason;

    Copied copy(ReaderAccess::Impl& src, std::size_t i, Output& out)
    {
        const directory::Item& item = src.items[i];
        const std::uint64_t fileSize = src.source.size();
        const std::uint64_t start = out.offset();
        reason.clear();
        Copied copied = Copied::Yes;
        if (item.size == 0)
            copied = Copied::Yes; // some packers leave data_at of empty files at 0
        else if (item.method == 0)
            copied = copyStored(src, item, fileSize, out);
        else if (item.method <= 2)
            copied = copyChunks(src, item, fileSize, out);
        else
            copied = unusable("unknown compression method " + std::to_string(item.method));
        if (copied == Copied::Unusable)
            out.rewind(start);
        return copied;
    }

private:
    Copied unusable(std::string why)
    {
        reason = std::move(why);
        return Copied::Unusable;
    }

    Copied copyStored(ReaderAccess::Impl& src, const directory::Item& item, std::uint64_t fileSize, Output& out)
    {
        if (!format::inRange(item.dataAt, item.size, format::kHeaderSize, fileSize))
            return unusable("data lies outside the file");
        return pass(src, item.dataAt, item.size, out, nullptr);
    }

    Copied copyChunks(ReaderAccess::Impl& src, const directory::Item& item, std::uint64_t fileSize, Output& out)
    {
        const std::uint64_t count = chunkCount(item.size);
        const std::uint64_t dataAt = item.dataAt;
        if (!format::inRange(dataAt, count * 4, format::kHeaderSize, fileSize))
            return unusable("chunk table lies outside the file");
        m_table.resize(std::size_t(count * 4));
        if (!src.readPlain(dataAt, m_table.size(), m_table.data()))
            return unusable(src.source.error());
        std::uint64_t total = 0;
        for (std::size_t c = 0; c < count; ++c)
            total += format::readU32(m_table.data() + c * 4);
        std::uint64_t at = dataAt + count * 4;
        if (!format::inRange(at, total, format::kHeaderSize, fileSize))
            return unusable("chunks lie outside the file");
        if (!out.write(m_table.data(), m_table.size()))
            return Copied::WriteFailed;
        for (std::size_t c = 0; c < count; ++c) {
            const std::string where = "chunk " + std::to_string(c) + ": ";
            const std::uint32_t tableLength = format::readU32(m_table.data() + c * 4);
            std::uint8_t raw[format::kChunkHeaderSize];
            if (tableLength < sizeof raw)
                return unusable(where + "chunk table entry is too small");
            if (!src.readPlain(at, sizeof raw, raw))
                return unusable(src.source.error());
            const format::ChunkHeader header = format::parseChunkHeader(raw);
            const std::uint32_t expected = std::uint32_t(
                std::min<std::uint64_t>(format::kChunkSize, item.size - c * format::kChunkSize));
            if (std::string error = chunk::checkHeader(header, tableLength, expected); !error.empty())
                return unusable(where + error);
            if (!out.write(raw, sizeof raw))
                return Copied::WriteFailed;
            std::uint32_t sum = 0;
            if (const Copied copied = pass(src, at + sizeof raw, header.packedSize, out, &sum); copied != Copied::Yes)
                return copied;
            if (sum != header.checksum)
                return unusable(where + "chunk checksum does not match");
            at += tableLength;
        }
        return Copied::Yes;
    }

    // Streams [at, at + length) of the source, decrypted, to `out`; adds the checksum of
    // the bytes to *sum when asked.
    Copied pass(ReaderAccess::Impl& src, std::uint64_t at, std::uint64_t length, Output& out, std::uint32_t* sum)
    {
        while (length) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kCopyPiece));
            const std::uint8_t* p = src.source.view(at, n);
            if (!p)
                return unusable(src.source.error());
            if (src.mask) {
                m_piece.assign(p, p + n);
                crypt::apply(m_piece.data(), n, at, src.mask);
                p = m_piece.data();
            }
            if (sum)
                *sum += crypt::checksum(p, n);
            if (!out.write(p, n))
                return Copied::WriteFailed;
            at += n;
            length -= n;
        }
        return Copied::Yes;
    }

    std::vector<std::uint8_t> m_table;
    std::vector<std::uint8_t> m_piece;
};

// The temporary file pack writes; removed unless kept.
struct TempFile {
    int fd = -1;
    std::string path;
    bool keep = false;

    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

// Flushes a folder's entries (a rename in it) to disk; 0 or the error.
int flushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL ? 0 : err; // a file system that cannot flush folders
}

} // namespace

struct Writer::Impl {
    Node root;

    // Finds or adds the folders of `path`; nullptr and a reason if one of them is a file.
    Node* folderFor(std::string_view path, std::string& reason)
    {
        Node* node = &root;
        std::size_t start = 0;
        while (start <= path.size() && !path.empty()) {
            const std::size_t stop = std::min(path.find('\\', start), path.size());
            const std::string_view part = path.substr(start, stop - start);
            auto [it, added] = node->children.try_emplace(foldCase(part));
            if (added) {
                it->second = std::make_unique<Node>();
                it->second->name = std::string(part);
            } else if (!it->second->isFolder) {
                reason = '\'' + std::string(path.substr(0, stop)) + "' is a file";
                return nullptr;
            }
            node = it->second.get();
            start = stop + 1;
        }
        return node;
    }

    struct FileJob {
        std::string entry;
        const Node* node = nullptr;
        std::size_t recordAt = 0;
    };
    std::size_t fileCount = 0;

    // The file node for entryPath, added or found (its contents are then replaced).
    Result fileNode(std::string_view& entryPath, Node*& node);
    // With aside, the packed file is left beside outputPath under its temporary name.
    Result pack(const std::string& outputPath, Method method, const PackOptions& options, std::string* aside);
};

namespace {

Result checkEntryPath(std::string_view path)
{
    if (!isSafeEntryPath(path))
        return {Status::BadName, {}, std::string(path), "name cannot be stored"};
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = std::min(path.find('\\', start), path.size());
        if (stop - start > format::kMaxNameLength)
            return {Status::BadName, {}, std::string(path), "name is longer than 255 bytes"};
        if (stop == path.size())
            break;
        start = stop + 1;
    }
    if (path.size() > format::kMaxPathLength)
        return {Status::BadName, {}, std::string(path), "path is too long"};
    return {};
}

} // namespace

Writer::Writer()
    : m(std::make_unique<Impl>())
{
}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Result Writer::addFolder(std::string_view entryPath)
{
    entryPath = withoutLeadingSeparator(entryPath);
    if (Result result = checkEntryPath(entryPath); !result)
        return result;
    std::string reason;
    if (!m->folderFor(entryPath, reason))
        return {Status::BadName, {}, std::string(entryPath), reason};
    return {};
}

Result Writer::Impl::fileNode(std::string_view& entryPath, Node*& node)
{
    entryPath = withoutLeadingSeparator(entryPath);
    if (Result result = checkEntryPath(entryPath); !result)
        return result;
    const std::size_t cut = entryPath.rfind('\\');
    const std::string_view parent = cut == std::string_view::npos ? std::string_view() : entryPath.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? entryPath : entryPath.substr(cut + 1);
    std::string reason;
    Node* folder = folderFor(parent, reason);
    if (!folder)
        return {Status::BadName, {}, std::string(entryPath), reason};
    auto [it, added] = folder->children.try_emplace(foldCase(name));
    if (added) {
        it->second = std::make_unique<Node>();
        it->second->name = std::string(name);
        it->second->isFolder = false;
        ++fileCount;
    } else if (it->second->isFolder) {
        return {Status::BadName, {}, std::string(entryPath), "a folder of that name exists"};
    }
    node = it->second.get();
    node->diskPath.clear();
    node->sizeHint = 0;
    node->bytes.reset();
    node->copyFrom = nullptr;
    return {};
}

Result Writer::addFile(std::string_view entryPath, const std::string& diskPath)
{
    const std::string shown(withoutLeadingSeparator(entryPath));
    struct stat st {};
    if (::stat(diskPath.c_str(), &st) != 0)
        return {Status::IoError, {}, shown, errnoText("cannot read " + diskPath, errno)};
    if (!S_ISREG(st.st_mode))
        return {Status::IoError, {}, shown, "cannot read " + diskPath + ": not a regular file"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    node->diskPath = diskPath;
    node->sizeHint = std::uint64_t(st.st_size);
    return {};
}

Result Writer::addBytes(std::string_view entryPath, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxArchiveSize)
        return {Status::TooLarge, {}, std::string(withoutLeadingSeparator(entryPath)), "is larger than 4 GiB"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    node->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    node->sizeHint = bytes.size();
    return {};
}

Result Writer::addCopy(std::string_view entryPath, const Reader& source, std::size_t sourceIndex)
{
    if (!source.isOpen())
        return {Status::InvalidArgument, {}, {}, "no archive is open"};
    if (sourceIndex >= source.entries().size())
        return {Status::NotFound, {}, {}, "no such entry"};
    const Entry& entry = source.entries()[sourceIndex];
    if (entry.isFolder)
        return {Status::InvalidArgument, {}, entry.path, "is a folder"};
    Node* node = nullptr;
    if (Result result = m->fileNode(entryPath, node); !result)
        return result;
    node->copyFrom = &source;
    node->copyItem = sourceIndex;
    node->sizeHint = entry.size;
    return {};
}

Result Writer::pack(const std::string& outputPath, Method method, const PackOptions& options)
{
    try {
        return m->pack(outputPath, method, options, nullptr);
    } catch (const std::bad_alloc&) {
        return {Status::IoError, outputPath, {}, "out of memory"};
    } catch (const std::system_error& e) {
        return {Status::IoError, outputPath, {}, std::string("cannot start a thread: ") + e.what()};
    }
}

Result Writer::packAside(const std::string& outputPath, Method method, std::string& packedPath,
                         const PackOptions& options)
{
    packedPath.clear();
    try {
        return m->pack(outputPath, method, options, &packedPath);
    } catch (const std::bad_alloc&) {
        return {Status::IoError, outputPath, {}, "out of memory"};
    } catch (const std::system_error& e) {
        return {Status::IoError, outputPath, {}, std::string("cannot start a thread: ") + e.what()};
    }
}

Result Writer::Impl::pack(const std::string& outputPath, Method method, const PackOptions& options, std::string* aside)
{
    auto fail = [&](Status status, std::string entry, std::string reason) {
        return Result{status, outputPath, std::move(entry), std::move(reason)};
    };
    if (method != Method::Stored && method != Method::Lz77 && method != Method::Zlib)
        return fail(Status::InvalidArgument, {}, "unknown compression method");

    // The directory, with every file in the order its data is written.
    std::vector<std::unique_ptr<directory::Node>> nodes;
    std::vector<FileJob> files;
    files.reserve(fileCount);
    auto convert = [&](auto& self, const Node& from, const std::string& prefix) -> directory::Node* {
        nodes.push_back(std::make_unique<directory::Node>());
        directory::Node* to = nodes.back().get();
        to->name = from.name;
        to->isFolder = from.isFolder;
        if (!from.isFolder) {
            to->fileIndex = files.size();
            files.push_back({prefix + from.name, &from, 0});
            return to;
        }
        const std::string inner = from.name.empty() ? prefix : prefix + from.name + "\\";
        for (const auto& [key, child] : from.children)
            to->children.push_back(self(self, *child, inner));
        return to;
    };
    const directory::Node* tree = convert(convert, root, {});
    std::vector<std::size_t> recordAt;
    std::vector<std::uint8_t> block = directory::build(*tree, format::kHeaderSize, recordAt);
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i].recordAt = recordAt[i];
    const std::uint64_t dirEnd = format::kHeaderSize + block.size();
    if (dirEnd > kMaxArchiveSize)
        return fail(Status::InvalidArgument, {}, "directory is larger than 4 GiB");

    // The archive is written aside and renamed over outputPath only once it is whole and
    // on disk, so a failure or a crash at any point leaves the old archive as it was.
    const std::size_t slash = outputPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : outputPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return fail(Status::InvalidArgument, {}, "the archive path names no file");
    struct stat old {};
    const bool replacing = ::lstat(outputPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    TempFile temp;
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        temp.path = outputPath.substr(0, slash + 1) + tempname::make(name); // npos + 1 == 0
        // Never wider than the final mode while it is written; the umask applies to 0644.
        temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         replacing ? 0600 : 0644);
        if (temp.fd < 0 && errno != EEXIST)
            break;
    }
    if (temp.fd < 0) {
        const int err = errno;
        temp.path.clear(); // not ours
        return fail(Status::IoError, {}, errnoText("cannot create a temporary file in " + folder, err));
    }
    const int fd = temp.fd;
    const std::uint8_t mask = crypt::keyMask(options.testKey);
    Output out(fd, dirEnd, mask);
    unsigned threads = options.threads;
    if (threads == 0)
        threads = unsigned(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kDefaultMaxThreads));
    threads = unsigned(std::min<std::size_t>(threads, kMaxThreads));

    // Declared before the pool, so that its workers stop before these go.
    std::deque<std::unique_ptr<Pending>> pending;
    std::size_t inFlight = 0;
    std::vector<Task> job;
    std::size_t jobBytes = 0;
    // Reading, compressing and writing overlap: this thread hands files (or the chunks of
    // large ones, which it reads itself) to the pool in jobs, and writes each file once all
    // its chunks are done, in order. Files whose stored data is copied from another archive
    // need no worker: this thread copies them when their turn comes.
    auto pool = std::make_unique<Pool>(threads, method, options.testScramble);
    auto abandon = [&](Result result) {
        pool.reset(); // its workers may still hold chunks of pending files
        return result; // the temporary file goes with `temp`
    };

    auto flushJob = [&] {
        if (job.empty())
            return;
        pool->submit(std::move(job));
        job = {};
        jobBytes = 0;
    };

    Copier copier;
    std::vector<std::uint8_t> table;
    // The file whose segments are being written: where its data and chunk table stand, and
    // the sizes of its chunks so far.
    struct Segmented {
        std::uint64_t dataAt = 0;
        std::vector<std::uint8_t> table;
    } segmented;
    // Waits for a file some way ahead of the first, so that this thread is woken once per
    // batch of small files rather than once per file; files finish roughly in order.
    auto waitAhead = [&]() -> bool {
        std::size_t k = 0;
        std::size_t bytes = 0;
        while (k + 1 < pending.size() && k < 64 && bytes < (4u << 20))
            bytes += pending[k++]->accounted;
        return pool->wait(pending[k]->remaining.load() == 0 ? *pending.front() : *pending[k]);
    };
    auto tooLarge = [&](const FileJob& file) {
        return fail(Status::InvalidArgument, file.entry, "archive would be larger than 4 GiB");
    };
    auto writeFront = [&]() -> Result {
        Pending& p = *pending.front();
        const FileJob& file = files[p.file];
        if (p.source) {
            const std::uint64_t dataAt = out.offset();
            const Copied copied = copier.copy(*p.source, p.sourceItem, out);
            if (copied == Copied::WriteFailed)
                return fail(Status::IoError, file.entry, errnoText("cannot write the archive", errno));
            if (copied == Copied::Unusable)
                return fail(Status::BadData, file.entry,
                            "its stored data in " + p.source->name + " cannot be copied: " + copier.reason);
            if (out.offset() > kMaxArchiveSize)
                return tooLarge(file);
            const directory::Item& item = p.source->items[p.sourceItem];
            directory::patchFileRecord(block, file.recordAt, std::uint32_t(dataAt), item.size,
                                       item.size ? item.method : std::uint8_t(Method::Stored));
            pending.pop_front();
            return {};
        }
        while (p.remaining.load() != 0)
            if (!waitAhead())
                return fail(Status::IoError, file.entry, "out of memory");
        if (!p.error.empty())
            return fail(Status::IoError, file.entry, p.error);
        const std::uint64_t fileSize = p.segmented ? p.fileSize : p.size;
        const bool stored = method == Method::Stored || fileSize == 0;
        bool ok = true;
        if (p.first) {
            segmented.dataAt = out.offset();
            if (!stored && p.segmented) {
                // The chunk table is written when the last segment is done.
                segmented.table.assign(std::size_t(chunkCount(std::size_t(fileSize)) * 4), 0);
                ok = out.write(segmented.table.data(), segmented.table.size());
            }
        }
        if (stored) {
            ok = ok && out.write(p.data, p.size);
        } else if (!p.segmented) {
            table.resize(p.chunks.size() * 4);
            for (std::size_t c = 0; c < p.chunks.size(); ++c)
                format::writeU32(table.data() + c * 4, std::uint32_t(p.chunks[c].size()));
            ok = out.write(table.data(), table.size());
        } else {
            for (std::size_t c = 0; c < p.chunks.size(); ++c)
                format::writeU32(segmented.table.data() + (p.firstChunk + c) * 4, std::uint32_t(p.chunks[c].size()));
        }
        for (std::size_t c = 0; ok && !stored && c < p.chunks.size(); ++c)
            ok = out.write(p.chunks[c].data(), p.chunks[c].size());
        if (ok && p.last && p.segmented && !stored)
            ok = out.patch(segmented.dataAt, segmented.table.data(), segmented.table.size());
        if (!ok)
            return fail(Status::IoError, file.entry, errnoText("cannot write the archive", errno));
        if (out.offset() > kMaxArchiveSize)
            return tooLarge(file);
        if (p.last)
            directory::patchFileRecord(block, file.recordAt, std::uint32_t(segmented.dataAt), std::uint32_t(fileSize),
                                       std::uint8_t(stored ? Method::Stored : method));
        inFlight -= p.accounted;
        pending.pop_front();
        return {};
    };
    // Writes what is done already; waits only when too much input is held.
    auto writeDone = [&]() -> Result {
        while (!pending.empty()) {
            if (pending.front()->remaining.load() != 0) {
                if (inFlight <= kInFlightLimit)
                    break;
                flushJob();
            }
            if (Result result = writeFront(); !result)
                return result;
        }
        return {};
    };
    // Hands the chunks of p, whose bytes are there, to the pool.
    auto submitChunks = [&](Pending& p) {
        if (method == Method::Stored || p.size == 0)
            return;
        p.chunks.resize(chunkCount(p.size));
        p.remaining = p.chunks.size();
        for (std::size_t c = 0; c < p.chunks.size(); ++c) {
            job.push_back({&p, c});
            jobBytes += std::max<std::size_t>(std::min(format::kChunkSize, p.size - c * format::kChunkSize), 4096);
            if (jobBytes >= kJobSize)
                flushJob();
        }
    };
    auto enqueue = [&](std::unique_ptr<Pending> p) -> Result {
        if (jobBytes >= kJobSize)
            flushJob();
        inFlight += p->accounted;
        pending.push_back(std::move(p));
        return writeDone();
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        const Node& node = *files[i].node;
        auto p = std::make_unique<Pending>();
        p->file = i;
        p->diskPath = &node.diskPath;
        if (node.copyFrom) {
            ReaderAccess::Impl* src = ReaderAccess::impl(*node.copyFrom);
            if (!src || node.copyItem >= src->items.size() || src->items[node.copyItem].isFolder)
                return abandon(fail(Status::InvalidArgument, files[i].entry, "the archive to copy it from is not open"));
            p->source = src;
            p->sourceItem = node.copyItem;
            flushJob(); // the files before it are then done by the time it is copied
        } else if (node.bytes) {
            p->data = node.bytes->data();
            p->size = node.bytes->size();
            submitChunks(*p);
        } else if (node.sizeHint <= kSmallFile) {
            p->accounted = std::size_t(node.sizeHint);
            if (threads > 1) {
                // With several workers, they read small files too: opening thousands of
                // files costs as much as compressing them. A single worker compresses
                // while this thread reads.
                p->remaining = 1;
                job.push_back({p.get(), Task::kWholeFile});
                jobBytes += std::max<std::size_t>(p->accounted, 4096);
            } else if (std::string error = readWhole(node.diskPath, p->input, kSmallFile); !error.empty()) {
                p->error = error;
            } else {
                p->useInput();
                submitChunks(*p);
            }
        } else {
            // A large file: read here in segments, each compressed by the pool, so that no
            // more than the input in flight is ever held.
            const int fd = ::open(node.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                const int err = errno;
                if (fd >= 0)
                    ::close(fd);
                return abandon(fail(Status::IoError, files[i].entry, errnoText("cannot read " + node.diskPath, err)));
            }
            struct Closer {
                int fd;
                ~Closer() { ::close(fd); }
            } closer{fd};
            const std::uint64_t size = std::uint64_t(st.st_size);
            if (size > kMaxArchiveSize)
                return abandon(tooLarge(files[i]));
            for (std::uint64_t at = 0; at < size || at == 0;) {
                auto segment = std::make_unique<Pending>();
                segment->file = i;
                segment->segmented = true;
                segment->fileSize = size;
                segment->firstChunk = at / format::kChunkSize;
                segment->first = at == 0;
                const std::size_t n = std::size_t(std::min<std::uint64_t>(kSegment, size - at));
                segment->last = at + n == size;
                segment->accounted = n;
                segment->input.allocate(n);
                std::size_t done = 0;
                while (done < n) {
                    const ssize_t got = ::pread(fd, segment->input.data() + done, n - done, off_t(at + done));
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got <= 0) {
                        const int err = got < 0 ? errno : 0;
                        return abandon(fail(Status::IoError, files[i].entry,
                                            err ? errnoText("cannot read " + node.diskPath, err)
                                                : node.diskPath + " changed while being read"));
                    }
                    done += std::size_t(got);
                }
                segment->useInput();
                submitChunks(*segment);
                at += n;
                if (Result result = enqueue(std::move(segment)); !result)
                    return abandon(result);
                if (size == 0)
                    break;
            }
            continue;
        }
        if (Result result = enqueue(std::move(p)); !result)
            return abandon(result);
    }
    flushJob();
    while (!pending.empty())
        if (Result result = writeFront(); !result)
            return abandon(result);
    pool.reset();
    if (!out.flush() || ::ftruncate(fd, off_t(out.offset())) != 0)
        return abandon(fail(Status::IoError, {}, errnoText("cannot write the archive", errno)));

    std::uint8_t header[format::kHeaderSize];
    format::writeU32(header, format::kMarker);
    format::writeU32(header + 4, format::kVersion);
    format::writeU32(header + 8, std::uint32_t(dirEnd));
    format::writeU32(header + 12, options.testKey);
    format::writeU32(header + 16, format::kHeaderSize);
    crypt::apply(block.data(), block.size(), format::kHeaderSize, mask);
    if (!fileio::writeAll(fd, header, sizeof header, 0)
        || !fileio::writeAll(fd, block.data(), block.size(), format::kHeaderSize))
        return abandon(fail(Status::IoError, {}, errnoText("cannot write the archive", errno)));
    if (replacing && ::fchmod(fd, old.st_mode & 0777) != 0)
        return abandon(fail(Status::IoError, {}, errnoText("cannot set the archive's mode", errno)));
    if (::fsync(fd) != 0)
        return abandon(fail(Status::IoError, {}, errnoText("cannot flush the archive to disk", errno)));
    temp.fd = -1;
    if (::close(fd) != 0)
        return fail(Status::IoError, {}, errnoText("cannot write the archive", errno));
    if (aside) {
        *aside = temp.path;
        temp.keep = true;
        return {};
    }
    if (::rename(temp.path.c_str(), outputPath.c_str()) != 0)
        return fail(Status::IoError, {}, errnoText("cannot replace the archive", errno));
    temp.keep = true;
    // The archive is in place; a crash before the folder is flushed could still undo that.
    if (const int err = flushFolder(folder); err != 0)
        return fail(Status::IoError, {}, errnoText("the archive was replaced, but its folder cannot be flushed to disk", err));
    return {};
}

} // namespace hpi
