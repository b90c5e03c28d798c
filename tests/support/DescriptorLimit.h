#pragma once
// A process that has run out of file descriptors, for tests of what the program says when
// it cannot open a file or start another program.
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_platform {

// While it lives the process has two file descriptors left: too few to start a program
// (its input, the pipe that reports the start and the process's own descriptor take more).
// Two and not none: the sanitizers' runtime makes a pipe
// to check memory before it reads a type's table, and would report a fault of its own.
// Those open before stay usable.
class DescriptorShortage {
public:
    DescriptorShortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = std::min<rlim_t>(m_old.rlim_cur, highestOpen() + 16);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_taken.push_back(fd);
        for (int spare = 0; spare < 2 && !m_taken.empty(); ++spare) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorShortage() { release(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // Gives the descriptors back before the end of the scope.
    void release()
    {
        for (int fd : m_taken)
            ::close(fd);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_old);
    }
    bool inForce() const { return !m_taken.empty(); }

private:
    static rlim_t highestOpen()
    {
        rlim_t highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const std::string name = entry.path().filename().string();
            if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                highest = std::max<rlim_t>(highest, std::stoul(name));
        }
        return highest;
    }
    rlimit m_old{};
    std::vector<int> m_taken;
};

} // namespace testing_platform
