// Packing over an existing archive replaces it whole or not at all: a failed or killed pack
// leaves the old archive byte for byte, and nothing but the pack's own temporary file.
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hpitest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& file)
{
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Noise: no method makes it much smaller, so the archive is as large as its input.
Bytes noise(std::size_t size, std::uint32_t seed)
{
    Bytes b(size);
    for (std::uint8_t& c : b) {
        seed = seed * 1664525u + 1013904223u;
        c = std::uint8_t(seed >> 24);
    }
    return b;
}

// The game folder of these tests: an archive there and the sources of a new one elsewhere.
struct Folders {
    fixtures::TempFolder tmp;
    fs::path game = tmp / "game";
    fs::path archive = game / "addon.ufo";
    fs::path src = tmp / "src";
    Bytes old;

    Folders()
    {
        fs::create_directories(game);
        writeBytes(src / "old.fbi", sampleBytes(5000, 1));
        hpi::Writer w;
        EXPECT_TRUE(w.addFile("units\\old.fbi", (src / "old.fbi").string()));
        EXPECT_TRUE(w.pack(archive.string(), hpi::Method::Zlib));
        fs::permissions(archive, fs::perms(0640));
        old = readBytes(archive);
    }
};

// Sets a limit on the size of files this process writes, and back.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;

    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit r = saved;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

TEST(Replace, FailedPackOverAnArchiveLeavesItAsItWas)
{
    struct Case {
        const char* what;
        hpi::Method method;
        unsigned threads;
        bool vanish;      // a source file is removed before the pack
        rlim_t sizeLimit; // 0: none
    };
    const std::vector<Case> cases = {
        {"a source file vanished", hpi::Method::Zlib, 1, true, 0},
        {"a source file vanished, many threads", hpi::Method::Lz77, 4, true, 0},
        {"the disk is full", hpi::Method::Zlib, 4, false, 256u << 10},
        {"the disk is full, stored", hpi::Method::Stored, 1, false, 256u << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        writeBytes(f.src / "big.bin", noise(1u << 20, 7));
        writeBytes(f.src / "gone.fbi", sampleBytes(100, 2));
        hpi::Writer w;
        ASSERT_TRUE(w.addFile("anims\\big.bin", (f.src / "big.bin").string()));
        ASSERT_TRUE(w.addFile("units\\old.fbi", (f.src / "old.fbi").string()));
        if (c.vanish) {
            ASSERT_TRUE(w.addFile("units\\gone.fbi", (f.src / "gone.fbi").string()));
            fs::remove(f.src / "gone.fbi");
        }
        hpi::Result r;
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            r = w.pack(f.archive.string(), c.method, {c.threads});
        }
        EXPECT_EQ(r.status, hpi::Status::IoError) << r.message();
        EXPECT_EQ(r.entry, c.vanish ? "units\\gone.fbi" : "anims\\big.bin") << r.message();
        EXPECT_EQ(readBytes(f.archive), f.old);
        EXPECT_EQ(modeOf(f.archive), 0640u);
        EXPECT_EQ(namesIn(f.game), std::vector<std::string>{"addon.ufo"});
    }
}

TEST(Replace, PackKeepsTheOldModeAndGivesANewArchiveTheUsualOne)
{
    Folders f;
    writeBytes(f.src / "new.fbi", sampleBytes(300, 3));
    hpi::Writer w;
    ASSERT_TRUE(w.addFile("units\\new.fbi", (f.src / "new.fbi").string()));
    ASSERT_TRUE(w.pack(f.archive.string(), hpi::Method::Lz77));
    EXPECT_EQ(modeOf(f.archive), 0640u);
    hpi::Reader reader;
    ASSERT_TRUE(reader.open(f.archive.string()));
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[1].path, "units\\new.fbi");

    const mode_t mask = ::umask(027);
    // The longest name a folder takes: the temporary name must still fit.
    const fs::path fresh = f.game / (std::string(251, 'n') + ".hpi");
    const hpi::Result r = w.pack(fresh.string(), hpi::Method::Zlib);
    ::umask(mask);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(modeOf(fresh), 0640u); // 0644 less the umask
    EXPECT_EQ(namesIn(f.game), (std::vector<std::string>{"addon.ufo", fresh.filename().string()}));
}

TEST(Replace, ALinkAtTheOutputIsReplacedNotFollowed)
{
    Folders f;
    const fs::path outside = f.tmp / "outside.hpi";
    fixtures::writeFile(outside, "not an archive of ours");
    const fs::path link = f.game / "link.ufo";
    fs::create_symlink(outside, link);
    hpi::Writer w;
    ASSERT_TRUE(w.addFile("units\\old.fbi", (f.src / "old.fbi").string()));
    ASSERT_TRUE(w.pack(link.string(), hpi::Method::Zlib));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(fixtures::readFile(outside), "not an archive of ours");
    hpi::Reader reader;
    EXPECT_TRUE(reader.open(link.string()));
}

TEST(Replace, KilledPackLeavesTheOldArchiveAndOneTemporaryFileOfTheKnownName)
{
    Folders f;
    writeBytes(f.src / "big.bin", noise(2u << 20, 9));
    hpi::Writer w;
    ASSERT_TRUE(w.addFile("big.bin", (f.src / "big.bin").string()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process at the write past the limit, as
        // a crash or a kill would in the middle of a pack.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 1u << 20;
        setrlimit(RLIMIT_FSIZE, &r);
        (void)w.pack(f.archive.string(), hpi::Method::Stored, {1});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(readBytes(f.archive), f.old);
    const std::vector<std::string> names = namesIn(f.game);
    ASSERT_EQ(names.size(), 2u);
    const std::string& left = names[0] == "addon.ufo" ? names[1] : names[0];
    EXPECT_TRUE(hpi::isPackTemporaryName(left)) << left;
    EXPECT_EQ(left.rfind(".addon.ufo.", 0), 0u) << left;
    EXPECT_GT(fs::file_size(f.game / left), 0u);
}

// Packing aside leaves the new archive beside the old one under a temporary name, for the
// caller to rename; the old archive is not touched, and a failure leaves nothing.
TEST(Replace, PackAsideLeavesTheNewArchiveBesideTheOld)
{
    Folders f;
    writeBytes(f.src / "new.fbi", sampleBytes(300, 3));
    hpi::Writer w;
    ASSERT_TRUE(w.addFile("units\\new.fbi", (f.src / "new.fbi").string()));
    std::string packed;
    ASSERT_TRUE(w.packAside(f.archive.string(), hpi::Method::Zlib, packed));
    EXPECT_EQ(readBytes(f.archive), f.old);
    EXPECT_EQ(fs::path(packed).parent_path(), f.game);
    EXPECT_TRUE(hpi::isPackTemporaryName(fs::path(packed).filename().string())) << packed;
    EXPECT_EQ(modeOf(packed), 0640u);
    hpi::Reader reader;
    ASSERT_TRUE(reader.open(packed));
    EXPECT_GE(reader.find("units\\new.fbi"), 0);

    fs::remove(packed);
    fs::remove(f.src / "new.fbi");
    EXPECT_FALSE(w.packAside(f.archive.string(), hpi::Method::Zlib, packed));
    EXPECT_TRUE(packed.empty());
    EXPECT_EQ(namesIn(f.game), std::vector<std::string>{"addon.ufo"});
}

TEST(Replace, TemporaryNamesAreRecognisedAndNothingElse)
{
    for (const char* yes : {".addon.ufo.Ab3xYz.hpipack", ".x.000000.hpipack", "..hidden.hpi.zzzzzz.hpipack"})
        EXPECT_TRUE(hpi::isPackTemporaryName(yes)) << yes;
    for (const char* no : {"addon.ufo", ".addon.ufo", "addon.ufo.Ab3xYz.hpipack", "..Ab3xYz.hpipack",
                           ".addon.ufo.Ab3xY.hpipack", ".addon.ufo.Ab3x-z.hpipack", ".addon.ufo.Ab3xYz.hpipack.bak",
                           ".addon.ufo.Ab3xYz.tmp", ".addon.ufo.AbcdeF.HPIPACK", ".addon.ufoAb3xYz.hpipack", ""})
        EXPECT_FALSE(hpi::isPackTemporaryName(no)) << no;
}

} // namespace
