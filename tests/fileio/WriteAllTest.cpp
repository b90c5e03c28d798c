// Whole writes: every byte arrives, at the file's position or at an offset, through short
// writes and interrupted calls; a write that cannot finish says why.
#include "fileio/WriteAll.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(WriteAll, WritesAtThePositionOrAtAnOffsetThatLeavesThePositionAlone)
{
    fixtures::TempFolder folder;
    const std::string path = (folder / "file").string();
    Fd file{::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    ASSERT_GE(file.fd, 0);

    ASSERT_TRUE(fileio::writeAll(file.fd, "abcdef", 6));
    ASSERT_TRUE(fileio::writeAll(file.fd, "XY", 2, 2));
    ASSERT_TRUE(fileio::writeAll(file.fd, "12", 2));    // still after "f"
    ASSERT_TRUE(fileio::writeAll(file.fd, "!", 1, 10)); // past the end: a hole of zeros
    ASSERT_TRUE(fileio::writeAll(file.fd, "", 0));
    ASSERT_TRUE(fileio::writeAll(file.fd, "", 0, 99));

    EXPECT_EQ(fixtures::readFile(folder / "file"), std::string("abXYef12\0\0!", 11));
    EXPECT_EQ(::lseek(file.fd, 0, SEEK_CUR), 8);
}

TEST(WriteAll, AWriteThatCannotFinishFailsWithItsReason)
{
    fixtures::TempFolder folder;
    fixtures::writeFile(folder / "readonly", "old");
    Fd readOnly{::open((folder / "readonly").c_str(), O_RDONLY | O_CLOEXEC)};
    Fd full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
    ASSERT_GE(readOnly.fd, 0);
    ASSERT_GE(full.fd, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    Fd pipeIn{pipeEnds[0]};
    Fd pipeOut{pipeEnds[1]};

    const struct {
        const char* what;
        int fd;
        bool atOffset;
        int err;
    } cases[] = {
        {"no file", -1, false, EBADF},
        {"no file, at an offset", -1, true, EBADF},
        {"read only", readOnly.fd, false, EBADF},
        {"read only, at an offset", readOnly.fd, true, EBADF},
        {"disk full", full.fd, false, ENOSPC},
        {"disk full, at an offset", full.fd, true, ENOSPC},
        {"a pipe has no offsets", pipeOut.fd, true, ESPIPE},
    };
    for (const auto& c : cases) {
        errno = 0;
        const bool written = c.atOffset ? fileio::writeAll(c.fd, "data", 4, 0) : fileio::writeAll(c.fd, "data", 4);
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
    }
    EXPECT_EQ(fixtures::readFile(folder / "readonly"), "old");
}

void onAlarm(int) {}

// A pipe read slowly while a timer interrupts the writer over and over: the write is cut
// short and interrupted many times, and still every byte arrives in order.
TEST(WriteAll, ShortAndInterruptedWritesStillWriteEveryByte)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Fd in{ends[0]};
    Fd out{ends[1]};

    std::string bytes(4u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);

    // The reader never takes the signal: it goes to the writer, whose write it interrupts.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            received.append(buffer, std::size_t(n));
            ::usleep(20);
        }
    });
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);

    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = onAlarm; // no SA_RESTART: a blocked write returns early
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
    const itimerval every{{0, 500}, {0, 500}};
    const itimerval stop{};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

    const bool written = fileio::writeAll(out.fd, bytes.data(), bytes.size());
    const int err = errno;

    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    ::close(out.fd);
    out.fd = -1;
    reader.join();

    EXPECT_TRUE(written) << std::strerror(err);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "bytes lost or out of order";
}

} // namespace
