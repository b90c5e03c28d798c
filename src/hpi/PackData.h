#pragma once
// The files' data as pack writes it after the directory, in the order of the plan, each
// file's record in the directory filled in once its data is out.
//
// Reading, compressing and writing overlap: this thread hands files (or the chunks of large
// ones, which it reads itself) to the pool in jobs, and writes each file once all its chunks
// are done, in order. Files whose stored data is copied from another archive need no
// worker: this thread copies them when their turn comes. Output bytes do not depend on the
// number of workers.
#include "PackOutput.h"
#include "PackPlan.h"
#include "PackPool.h"
#include "StoredCopy.h"
#include "hpi.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace hpi::pack {

class DataWriter {
public:
    // Writes to fd from plan.dirEnd on, encrypted with mask, and fills in plan.block.
    DataWriter(const std::string& outputPath, Plan& plan, Method method, bool scramble, unsigned threads, int fd,
               std::uint8_t mask);

    // Queues file i of the plan (files go in plan order) and writes what is done already.
    Result add(std::size_t i);
    // Writes every file still queued and flushes the data to the file, which ends there.
    Result finish();

private:
    Result fail(Status status, const std::string& entry, std::string reason) const;
    Result tooLarge(const PlannedFile& file) const;
    std::unique_ptr<Pending> pendingFor(std::size_t i) const;

    // The ways a file comes: copied from another archive, given in memory, a small disk
    // file read whole, a large one read here in segments.
    Result addCopy(std::size_t i);
    Result addBytes(std::size_t i);
    Result addSmallFile(std::size_t i);
    Result addLargeFile(std::size_t i);
    Result readSegment(int fd, std::uint64_t at, Pending& segment) const;

    void flushJob();
    // Hands the chunks of p, whose bytes are there, to the pool.
    void submitChunks(Pending& p);
    Result enqueue(std::unique_ptr<Pending> p);
    // Writes what is done already; waits only when too much input is held.
    Result writeDone();
    Result writeFront();
    Result writeCopied(const Pending& p);
    Result writePacked(const Pending& p);
    bool writeData(const Pending& p, std::uint64_t fileSize, bool stored);
    bool waitAhead();

    const std::string& m_outputPath;
    Plan& m_plan;
    Method m_method;
    unsigned m_threads;
    int m_fd;
    Output m_out;
    Copier m_copier;
    std::vector<std::uint8_t> m_table;
    // The file whose data is being written: where its data stands, and for one written in
    // segments, its chunk table so far.
    std::uint64_t m_dataAt = 0;
    std::vector<std::uint8_t> m_segmentTable;
    std::deque<std::unique_ptr<Pending>> m_pending;
    std::size_t m_inFlight = 0;
    std::vector<Task> m_job;
    std::size_t m_jobBytes = 0;
    // Last, so that its workers stop before the files they may hold go.
    std::unique_ptr<Pool> m_pool;
};

} // namespace hpi::pack
