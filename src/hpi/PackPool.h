#pragma once
// The compressing side of pack: a file, or a segment of a large one, waits as a Pending
// until the workers of a Pool have compressed its chunks; the thread that owns the pool
// writes the files in order.
#include "Chunk.h"
#include "Format.h"
#include "ReaderImpl.h"
#include "hpi.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hpi::pack {

// Files up to this size are read by a worker and compressed whole.
inline constexpr std::uint64_t kSmallFile = 1u << 20;

// The workers pack uses for options.threads (0: the machine's cores, within bounds).
unsigned workerCount(unsigned requested);

inline std::size_t chunkCount(std::size_t size) { return (size + format::kChunkSize - 1) / format::kChunkSize; }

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
std::string readWhole(const std::string& path, Buffer& out, std::uint64_t limit);

// A file, or a segment of a large one, waiting to be written: its bytes, then its
// compressed chunks.
struct Pending {
    std::size_t file = 0;
    const std::string* diskPath = nullptr; // the file's node's, which outlives the pack
    std::size_t accounted = 0;             // its share of the input in flight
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

// Workers that compress chunks; files are written in order by the thread that owns the pool.
class Pool {
public:
    // Threads start with the first jobs: a repack that copies nearly everything starts one.
    Pool(unsigned threads, Method method, bool scramble);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(std::vector<Task>&& job);
    // Waits until every chunk of `file` is compressed; false if a worker ran out of memory.
    bool wait(const Pending& file);

private:
    void work();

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

} // namespace hpi::pack
