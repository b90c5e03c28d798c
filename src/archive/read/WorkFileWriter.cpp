// The thread of WorkFileWriter (WorkFileWriter.h): it writes and removes the files handed to
// it, in the order given, through the work folder's file writes (files/TaggedFiles.h).

#include "archive/read/WorkFileWriter.h"

#include "files/TaggedFiles.h"

#include <cerrno>

namespace archive::read {

WorkFileWriter::WorkFileWriter()
    : m_thread([this] { run(); })
{
}

WorkFileWriter::~WorkFileWriter() { cancel(); }

void WorkFileWriter::submit(Job job)
{
    m_batchBytes += job.bytes.size();
    m_batch.push_back(std::move(job));
    ++m_given;
    // A batch goes to the thread once it holds 8 jobs or 256 KiB; three jobs of 100 KiB each, for
    // example, are handed over at the third, when the total reaches 300 KiB.
    if (m_batch.size() >= BatchJobs || m_batchBytes >= BatchBytes)
        hand();
}

std::optional<WorkFileWriter::Job> WorkFileWriter::next(bool wait)
{
    if (m_results.empty()) {
        if (!pending())
            return std::nullopt;
        // With wait, the partly filled batch must be handed over first, or the thread would never
        // see it and the wait below would never end.
        if (wait)
            hand();
        else if (m_doneCount.load(std::memory_order_relaxed) == 0)
            return std::nullopt;
        std::unique_lock<std::mutex> lock(m_lock);
        if (wait)
            m_finished.wait(lock, [&] { return m_done > 0 || m_ended; });
        // The done jobs sit at the front of m_jobs, so popping them while counting m_done down to
        // zero keeps the thread's indexes (m_done + m_begun) pointing at the same jobs.
        for (; m_done > 0; --m_done) {
            m_results.push_back(std::move(m_jobs.front()));
            m_jobs.pop_front();
        }
        m_doneCount.store(0, std::memory_order_relaxed);
        // Only reached when the thread ended with nothing done.
        if (m_results.empty())
            return std::nullopt;
    }
    Job job = std::move(m_results.front());
    m_results.pop_front();
    ++m_taken;
    return job;
}

void WorkFileWriter::waitIdle()
{
    if (!pending())
        return;
    hand();
    std::unique_lock<std::mutex> lock(m_lock);
    m_finished.wait(lock, [&] { return m_ended || m_done == m_jobs.size(); });
}

void WorkFileWriter::cancel()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
    }
    m_work.notify_one();
    m_thread.join();
    m_jobs.clear();
    m_bytes = 0;
    m_batch.clear();
    m_results.clear();
    // Jobs dropped here are counted as taken, so pending() turns false and next() returns nothing.
    m_taken = m_given;
}

void WorkFileWriter::hand()
{
    if (m_batch.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // A batch always goes through when nothing is held, even one larger than BytesMax. With 7
        // MiB held and a 2 MiB batch, 9 MiB is over the limit, so the reading waits for the thread
        // to free bytes.
        m_space.wait(lock, [&] { return m_bytes == 0 || m_bytes + m_batchBytes <= BytesMax; });
        m_bytes += m_batchBytes;
        for (Job& job : m_batch)
            m_jobs.push_back(std::move(job));
    }
    m_work.notify_one();
    m_batch.clear();
    m_batchBytes = 0;
}

void WorkFileWriter::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    std::vector<Job*> jobs;
    for (;;) {
        m_work.wait(lock, [&] { return m_ended || m_done + m_begun < m_jobs.size(); });
        if (m_ended)
            break;
        // Elements of a deque stay where they are while others come and go at its ends.
        jobs.clear();
        for (std::size_t i = m_done + m_begun; i < m_jobs.size(); ++i)
            jobs.push_back(&m_jobs[i]);
        m_begun = jobs.size();
        lock.unlock();
        std::size_t bytes = 0;
        for (Job* job : jobs) {
            perform(*job);
            bytes += job->bytes.size();
            // Swapping with an empty string releases the buffer now; its size was already added to
            // bytes.
            std::string().swap(job->bytes);
        }
        lock.lock();
        m_bytes -= bytes;
        m_done += m_begun;
        m_begun = 0;
        m_doneCount.store(m_done, std::memory_order_relaxed);
        m_finished.notify_one();
        m_space.notify_one();
    }
    // Wakes a reading waiting in next() or waitIdle() so it sees m_ended.
    m_finished.notify_one();
}

void WorkFileWriter::perform(Job& job)
{
    if (job.folder < 0)
        return; // error already set
    if (job.remove) {
        job.written = files::RemoveWorkFileAt(job.folder, job.name, job.path);
        return;
    }
    job.written = files::WriteNewWorkFile(job.folder, job.name, job.path, job.bytes);
    // errno is read right after the call, before anything else can change it.
    job.error = job.written ? 0 : errno;
}

} // namespace archive::read
