#pragma once
// The work files written beside a reading: the thread that makes them, and the jobs that
// carry each file to it and its outcome back. It calls the work folder's file writes
// (files/TaggedFiles.h) and nothing of the reading or the window.

#include "platform/PathResolver.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace archive::read {

// Most of a reading's time is the system making small files: they are made on a thread of
// their own while the reading goes on with the next entries. One thread, taking the files in
// the order given, so that a later archive's file still replaces an earlier one's. It touches
// nothing but the files and the jobs; the reading takes the outcomes in the same order.
class WorkFileWriter {
public:
    struct Job {
        // For the thread.
        bool remove = false;
        bool archiveEnd = false; // no file: the jobs of its archive are all done before it
        int folder = -1;         // the folder open, or -1 (error says why)
        QByteArray name;         // on disk
        QString path;            // in texts
        std::string bytes;
        // For the reading.
        std::size_t length = 0; // of the bytes
        int archive = 0;        // of ReadingSummary::archivesRead
        QString archiveName;
        platform::FolderIndex::Target target;
        QString entry;
        std::uint32_t size = 0;   // the entry's, for the counters
        bool countFailed = false; // counted even when not written
        // Its outcome.
        bool written = false;
        int error = 0;
    };
    // What the jobs not done may hold: the reading waits for the thread beyond it.
    static constexpr std::size_t BytesMax = 8 * 1024 * 1024;
    // Jobs go to the thread a few at a time: handing over each alone costs more in waking
    // the thread than a small file does.
    static constexpr std::size_t BatchJobs = 8;
    static constexpr std::size_t BatchBytes = 256 * 1024;

    WorkFileWriter();
    ~WorkFileWriter();
    WorkFileWriter(const WorkFileWriter&) = delete;
    WorkFileWriter& operator=(const WorkFileWriter&) = delete;

    void submit(Job job);
    bool pending() const { return m_taken < m_given; }
    // The oldest job done, in the order given; with wait, the next one once it is done.
    // Nothing when no job is left (or none is done yet, without wait).
    std::optional<Job> next(bool wait);
    // Until every job given is done.
    void waitIdle();
    // The jobs not begun are dropped; those being done are finished. The thread ends.
    void cancel();

private:
    // The batch filled so far, to the thread.
    void hand();
    void run();
    static void perform(Job& job);

    std::mutex m_lock;
    std::condition_variable m_work, m_finished, m_space;
    // Under the lock: the jobs given to the thread, the first m_done of them done and the
    // next m_begun being done.
    std::deque<Job> m_jobs;
    std::size_t m_done = 0;
    std::size_t m_begun = 0;
    std::size_t m_bytes = 0; // held by the jobs not done
    bool m_ended = false;
    // m_done, to be looked at without the lock: a hint, taken again under it.
    std::atomic<std::size_t> m_doneCount{0};
    // The reading's own.
    std::vector<Job> m_batch; // not handed over yet
    std::size_t m_batchBytes = 0;
    std::deque<Job> m_results; // done, taken from the thread
    std::size_t m_given = 0;
    std::size_t m_taken = 0;
    std::thread m_thread; // last: it starts once the rest is made
};

} // namespace archive::read
