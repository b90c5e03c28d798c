#pragma once
// A cap on the test process's address space, for tests that a hostile archive cannot make
// the program take the machine's memory.
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace testing_platform {

// While it lives the process may map only what it maps now and `extra` bytes more: an
// allocation past that fails (std::bad_alloc) instead of taking the machine's memory.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t extra)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = mappedNow() + extra;
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    static rlim_t mappedNow()
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        rlim_t kib = 0;
        while (status >> key)
            if (key == "VmSize:" && status >> kib)
                break;
        return kib * 1024;
    }
    rlimit m_old{};
};

} // namespace testing_platform
