/*
 * Runs the compressing side of pack on worker threads. submit queues a job, which is a list of
 * tasks, and starts one thread per job up to the limit; after that it wakes an idle thread
 * instead. Each worker takes one job at a time, runs its tasks with its own encoder, and counts
 * the file's remaining tasks down. wait blocks the owning thread until one file's count reaches
 * zero or a worker has failed. The destructor stops the workers and joins them.
 */
#include "PackPool.h"

#include "ErrnoText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hpi::pack {

namespace {

constexpr std::size_t kMaxThreads = 64;
constexpr std::size_t kDefaultMaxThreads = 8;

void compressChunk(Pending& file, std::size_t chunk, Method method, bool scramble, chunk::Encoder& encoder)
{
    const std::size_t begin = chunk * format::kChunkSize;
    // Only the last chunk can be short: a file of 2.5 chunks gets half a chunk as chunk 2.
    const std::size_t length = std::min(format::kChunkSize, file.size - begin);
    encoder.encode(method, file.data + begin, length, scramble, file.chunks[chunk]);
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
    // After a read error, or with Stored, chunks stay empty; the reason is left in file.error.
    if (!file.error.empty() || method == Method::Stored)
        return;
    file.chunks.resize(chunkCount(file.size));
    for (std::size_t c = 0; c < file.chunks.size(); ++c)
        compressChunk(file, c, method, scramble, encoder);
}

} // namespace

unsigned workerCount(unsigned requested)
{
    unsigned threads = requested;
    if (threads == 0)
        threads = unsigned(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kDefaultMaxThreads));
    return unsigned(std::min<std::size_t>(threads, kMaxThreads));
}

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
    // A file now larger than limit is refused, not read.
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

Pool::Pool(unsigned threads, Method method, bool scramble)
    : m_method(method)
    , m_scramble(scramble)
    , m_maxThreads(threads)
{
}

Pool::~Pool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void Pool::submit(std::vector<Task>&& job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    // While under the limit each submit starts one thread, which finds the job itself, so no
    // notify is needed for it.
    if (m_threads.size() < m_maxThreads) {
        try {
            m_threads.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error&) {
            // If no thread could start at all, nothing would ever run the queue, so the error goes
            // to the caller.
            if (m_threads.empty())
                throw;
            m_maxThreads = m_threads.size(); // go on with those there are
        }
    }
    m_work.notify_one();
}

bool Pool::wait(const Pending& file)
{
    if (file.remaining.load() == 0)
        return !m_failed;
    std::unique_lock lock(m_mutex);
    // This is set under the lock that a notifying worker also takes, so a notify cannot land
    // between the predicate check and the sleep.
    m_waitingFor = &file;
    m_done.wait(lock, [&] { return file.remaining.load() == 0 || m_failed; });
    m_waitingFor = nullptr;
    return !m_failed;
}

void Pool::work()
{
    // Made on the first task and kept for the thread's life, so one encoder serves every task that
    // this worker runs.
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
                // Out of memory is recorded for the whole pool: every wait then returns false, and
                // the task still counts down.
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

} // namespace hpi::pack
