/*
 * Turns each planned file into a Pending entry in one of four ways: copied from another archive,
 * held in memory, a small disk file, or a large disk file read in segments. The chunk tasks of
 * these entries are batched into jobs for the pool. Entries wait in a deque in plan order.
 * Whenever the front entry is complete, its data goes out through the output and its directory
 * record in plan.block is patched; the writer blocks only once more than kInFlightLimit bytes of
 * input are held. finish drains the queue, stops the pool and cuts the file at the end of the
 * data.
 */
#include "PackData.h"

#include "Directory.h"
#include "ErrnoText.h"
#include "Format.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hpi::pack {

namespace {

// Input read ahead of the compressors, and the input one job of chunks carries.
constexpr std::size_t kInFlightLimit = 64u << 20;
// A job is handed to the pool once its counted bytes reach this; each task counts at least 4096,
// so jobs of tiny files or chunks still fill.
constexpr std::size_t kJobSize = 256u << 10;
// Files larger than kSmallFile are read and compressed in segments of this size, so that
// no file is ever held whole.
constexpr std::size_t kSegment = 4u << 20;

} // namespace

// The output starts at plan.dirEnd, after the directory. outputPath is kept by reference and must
// outlive the writer.
DataWriter::DataWriter(const std::string& outputPath, Plan& plan, Method method, bool scramble, unsigned threads,
                       int fd, std::uint8_t mask)
    : m_outputPath(outputPath)
    , m_plan(plan)
    , m_method(method)
    , m_threads(threads)
    , m_fd(fd)
    , m_out(fd, plan.dirEnd, mask)
    , m_pool(std::make_unique<Pool>(threads, method, scramble))
{
}

Result DataWriter::fail(Status status, const std::string& entry, std::string reason) const
{
    return {status, m_outputPath, entry, std::move(reason)};
}

Result DataWriter::tooLarge(const PlannedFile& file) const
{
    return fail(Status::InvalidArgument, file.entry, "archive would be larger than 4 GiB");
}

std::unique_ptr<Pending> DataWriter::pendingFor(std::size_t i) const
{
    auto p = std::make_unique<Pending>();
    p->file = i;
    p->diskPath = &m_plan.files[i].node->diskPath;
    return p;
}

// A copy source wins over in-memory bytes, which win over a disk file; sizeHint picks whole or
// segmented reading.
Result DataWriter::add(std::size_t i)
{
    const Node& node = *m_plan.files[i].node;
    if (node.copyFrom)
        return addCopy(i);
    if (node.bytes)
        return addBytes(i);
    if (node.sizeHint <= kSmallFile)
        return addSmallFile(i);
    return addLargeFile(i);
}

Result DataWriter::addCopy(std::size_t i)
{
    const Node& node = *m_plan.files[i].node;
    ReaderAccess::Impl* src = ReaderAccess::impl(*node.copyFrom);
    if (!src || node.copyItem >= src->items.size() || src->items[node.copyItem].isFolder)
        return fail(Status::InvalidArgument, m_plan.files[i].entry, "the archive to copy it from is not open");
    std::unique_ptr<Pending> p = pendingFor(i);
    p->source = src;
    p->sourceItem = node.copyItem;
    flushJob(); // the files before it are then done by the time it is copied
    return enqueue(std::move(p));
}

Result DataWriter::addBytes(std::size_t i)
{
    const Node& node = *m_plan.files[i].node;
    std::unique_ptr<Pending> p = pendingFor(i);
    p->data = node.bytes->data();
    p->size = node.bytes->size();
    submitChunks(*p);
    return enqueue(std::move(p));
}

Result DataWriter::addSmallFile(std::size_t i)
{
    const Node& node = *m_plan.files[i].node;
    std::unique_ptr<Pending> p = pendingFor(i);
    // What this entry adds to m_inFlight until it is written.
    p->accounted = std::size_t(node.sizeHint);
    if (m_threads > 1) {
        // With several workers, they read small files too: opening thousands of files
        // costs as much as compressing them. A single worker compresses while this thread
        // reads.
        p->remaining = 1;
        m_job.push_back({p.get(), Task::kWholeFile});
        m_jobBytes += std::max<std::size_t>(p->accounted, 4096);
    } else if (std::string error = readWhole(node.diskPath, p->input, kSmallFile); !error.empty()) {
        p->error = error;
    } else {
        p->useInput();
        submitChunks(*p);
    }
    return enqueue(std::move(p));
}

// A large file: read here in segments, each compressed by the pool, so that no more than
// the input in flight is ever held.
Result DataWriter::addLargeFile(std::size_t i)
{
    const PlannedFile& file = m_plan.files[i];
    const std::string& path = file.node->diskPath;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        return fail(Status::IoError, file.entry, errnoText("cannot read " + path, err));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (size > kMaxArchiveSize)
        return tooLarge(file);
    // The at == 0 test makes an empty file still yield one segment, both first and last; the break
    // below then ends the loop. A 10 MiB file gives segments of 4, 4 and 2 MiB with firstChunk 0,
    // 64 and 128.
    for (std::uint64_t at = 0; at < size || at == 0;) {
        auto segment = std::make_unique<Pending>();
        segment->file = i;
        segment->segmented = true;
        segment->fileSize = size;
        // kSegment is 64 chunks, so every segment starts on a chunk boundary.
        segment->firstChunk = at / format::kChunkSize;
        segment->first = at == 0;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kSegment, size - at));
        segment->last = at + n == size;
        segment->accounted = n;
        if (Result result = readSegment(fd, at, *segment); !result)
            return result;
        submitChunks(*segment);
        at += n;
        if (Result result = enqueue(std::move(segment)); !result)
            return result;
        if (size == 0)
            break;
    }
    return {};
}

// Reads segment.accounted bytes at `at` into the segment.
Result DataWriter::readSegment(int fd, std::uint64_t at, Pending& segment) const
{
    const PlannedFile& file = m_plan.files[segment.file];
    const std::size_t n = segment.accounted;
    segment.input.allocate(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, segment.input.data() + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of zero bytes means the file is now shorter than fstat reported.
        if (got <= 0) {
            const int err = got < 0 ? errno : 0;
            return fail(Status::IoError, file.entry,
                        err ? errnoText("cannot read " + file.node->diskPath, err)
                            : file.node->diskPath + " changed while being read");
        }
        done += std::size_t(got);
    }
    segment.useInput();
    return {};
}

void DataWriter::flushJob()
{
    if (m_job.empty())
        return;
    m_pool->submit(std::move(m_job));
    m_job = {};
    m_jobBytes = 0;
}

void DataWriter::submitChunks(Pending& p)
{
    // Stored data and empty inputs need no tasks; their bytes are written as they are.
    if (m_method == Method::Stored || p.size == 0)
        return;
    p.chunks.resize(chunkCount(p.size));
    p.remaining = p.chunks.size();
    for (std::size_t c = 0; c < p.chunks.size(); ++c) {
        m_job.push_back({&p, c});
        // Only the last chunk may be short: 70000 bytes give chunks of 65536 and 4464.
        m_jobBytes += std::max<std::size_t>(std::min(format::kChunkSize, p.size - c * format::kChunkSize), 4096);
        if (m_jobBytes >= kJobSize)
            flushJob();
    }
}

Result DataWriter::enqueue(std::unique_ptr<Pending> p)
{
    if (m_jobBytes >= kJobSize)
        flushJob();
    m_inFlight += p->accounted;
    m_pending.push_back(std::move(p));
    return writeDone();
}

Result DataWriter::writeDone()
{
    while (!m_pending.empty()) {
        // The front is unfinished. Under the limit, return and let more input come. Over it, hand
        // the partial job to the pool so the front can finish, then wait in writeFront.
        if (m_pending.front()->remaining.load() != 0) {
            if (m_inFlight <= kInFlightLimit)
                break;
            flushJob();
        }
        if (Result result = writeFront(); !result)
            return result;
    }
    return {};
}

Result DataWriter::finish()
{
    flushJob();
    while (!m_pending.empty())
        if (Result result = writeFront(); !result)
            return result;
    // Workers stop before the final flush. ftruncate drops any bytes the file held beyond the data
    // end.
    m_pool.reset();
    if (!m_out.flush() || ::ftruncate(m_fd, off_t(m_out.offset())) != 0)
        return fail(Status::IoError, {}, errnoText("cannot write the archive", errno));
    return {};
}

Result DataWriter::writeFront()
{
    const Pending& p = *m_pending.front();
    if (Result result = p.source ? writeCopied(p) : writePacked(p); !result)
        return result;
    // Input is released from the in-flight count only once its bytes are written.
    m_inFlight -= p.accounted;
    m_pending.pop_front();
    return {};
}

Result DataWriter::writeCopied(const Pending& p)
{
    const PlannedFile& file = m_plan.files[p.file];
    // The copy's start, taken before it advances the output.
    const std::uint64_t dataAt = m_out.offset();
    const Copied copied = m_copier.copy(*p.source, p.sourceItem, m_out);
    if (copied == Copied::WriteFailed)
        return fail(Status::IoError, file.entry, errnoText("cannot write the archive", errno));
    if (copied == Copied::Unusable)
        return fail(Status::BadData, file.entry,
                    "its stored data in " + p.source->name + " cannot be copied: " + m_copier.reason);
    if (m_out.offset() > kMaxArchiveSize)
        return tooLarge(file);
    const directory::Item& item = p.source->items[p.sourceItem];
    directory::patchFileRecord(m_plan.block, file.recordAt, std::uint32_t(dataAt), item.size,
                               item.size ? item.method : std::uint8_t(Method::Stored));
    return {};
}

Result DataWriter::writePacked(const Pending& p)
{
    const PlannedFile& file = m_plan.files[p.file];
    // Blocks until every chunk of p is done; a failed wait is reported as out of memory.
    while (p.remaining.load() != 0)
        if (!waitAhead())
            return fail(Status::IoError, file.entry, "out of memory");
    if (!p.error.empty())
        return fail(Status::IoError, file.entry, p.error);
    const std::uint64_t fileSize = p.segmented ? p.fileSize : p.size;
    // An empty file is stored even when compressing.
    const bool stored = m_method == Method::Stored || fileSize == 0;
    if (!writeData(p, fileSize, stored))
        return fail(Status::IoError, file.entry, errnoText("cannot write the archive", errno));
    if (m_out.offset() > kMaxArchiveSize)
        return tooLarge(file);
    // Only the last segment fills the record, using m_dataAt set by the first.
    if (p.last)
        directory::patchFileRecord(m_plan.block, file.recordAt, std::uint32_t(m_dataAt), std::uint32_t(fileSize),
                                   std::uint8_t(stored ? Method::Stored : m_method));
    return {};
}

// The bytes of p: as they are when stored, else its chunk table (for a file in segments,
// its share of the table, written once the last segment is done) and its chunks.
bool DataWriter::writeData(const Pending& p, std::uint64_t fileSize, bool stored)
{
    bool ok = true;
    // The first segment fixes where the file's data starts. For a compressed file in segments, a
    // zeroed table of 4 bytes per chunk of the whole file is written then: a 10 MiB file has 160
    // chunks and a 640-byte table.
    if (p.first) {
        m_dataAt = m_out.offset();
        if (!stored && p.segmented) {
            m_segmentTable.assign(std::size_t(chunkCount(std::size_t(fileSize)) * 4), 0);
            ok = m_out.write(m_segmentTable.data(), m_segmentTable.size());
        }
    }
    if (stored)
        return ok && m_out.write(p.data, p.size);
    if (p.segmented) {
        for (std::size_t c = 0; c < p.chunks.size(); ++c)
            format::writeU32(m_segmentTable.data() + (p.firstChunk + c) * 4, std::uint32_t(p.chunks[c].size()));
    } else {
        m_table.resize(p.chunks.size() * 4);
        for (std::size_t c = 0; c < p.chunks.size(); ++c)
            format::writeU32(m_table.data() + c * 4, std::uint32_t(p.chunks[c].size()));
        ok = m_out.write(m_table.data(), m_table.size());
    }
    for (std::size_t c = 0; ok && c < p.chunks.size(); ++c)
        ok = m_out.write(p.chunks[c].data(), p.chunks[c].size());
    // The complete table overwrites the zeros written with the first segment.
    if (ok && p.last && p.segmented)
        ok = m_out.patch(m_dataAt, m_segmentTable.data(), m_segmentTable.size());
    return ok;
}

// Waits for a file some way ahead of the first, so that this thread is woken once per
// batch of small files rather than once per file; files finish roughly in order.
bool DataWriter::waitAhead()
{
    // Goes ahead by up to 64 files or 4 MiB of input, never past the last entry. If that entry is
    // already done, it waits on the front instead.
    std::size_t k = 0;
    std::size_t bytes = 0;
    while (k + 1 < m_pending.size() && k < 64 && bytes < (4u << 20))
        bytes += m_pending[k++]->accounted;
    return m_pool->wait(m_pending[k]->remaining.load() == 0 ? *m_pending.front() : *m_pending[k]);
}

} // namespace hpi::pack
