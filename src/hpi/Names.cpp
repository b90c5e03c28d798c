// Entry names: case folding, safety checks and result texts.
#include "hpi.h"

#include "Fold.h"
#include "TempName.h"

#include <algorithm>
#include <chrono>
#include <sys/random.h>
#include <unistd.h>

namespace hpi {

// Copies the name and maps each byte through the upper-case table; bytes outside the ASCII and
// listed Windows-1252 letters map to themselves.
std::string foldCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = fold::upper(c);
    return folded;
}

// Splits on backslashes and checks each component. An empty path, a leading, trailing or doubled
// backslash (each an empty part), "." or ".." is refused, as is any control byte, DEL, '/' or ':'.
bool isSafeEntryPath(std::string_view path)
{
    std::size_t start = 0;
    for (;;) {
        // find gives npos on the last component; the min turns that into the path's end.
        const std::size_t stop = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, stop - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '/' || c == ':')
                return false;
        if (stop == path.size())
            return true;
        start = stop + 1;
    }
}

namespace {

constexpr std::string_view kTempSuffix = ".hpipack";
constexpr std::size_t kTempRandom = 6;
constexpr std::string_view kTempLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTempLetter(char c) { return kTempLetters.find(c) != std::string_view::npos; }

} // namespace

// Builds "." + archiveName + "." + six letters + ".hpipack" in the archive's folder; each random
// byte picks one of the 62 letters by remainder.
std::string tempname::make(std::string_view archiveName)
{
    unsigned char random[kTempRandom];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        // No entropy yet (early boot): the clock and the process still make clashes rare,
        // and the exclusive create retries on one.
        std::uint64_t x = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (std::uint64_t(::getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&random);
        for (unsigned char& r : random) {
            // Each step advances a 64-bit linear congruential generator and keeps its top byte.
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            r = static_cast<unsigned char>(x >> 56);
        }
    }
    constexpr std::size_t kMaxName = 255;
    // 255 - 2 - 6 - 8 = 239 bytes of the archive name are kept, so the whole name never exceeds
    // 255.
    const std::size_t room = kMaxName - 2 - kTempRandom - kTempSuffix.size();
    const std::string_view kept = archiveName.substr(0, room);
    std::string name;
    name.reserve(2 + kept.size() + kTempRandom + kTempSuffix.size());
    name += '.';
    name.append(kept);
    name += '.';
    for (unsigned char r : random)
        name += kTempLetters[r % kTempLetters.size()];
    name += kTempSuffix;
    return name;
}

// Mirrors make: the minimum size of 17 allows one name byte. The dot before the random part and
// the six letters are checked after the suffix is stripped.
bool isPackTemporaryName(std::string_view name)
{
    // "." NAME "." XXXXXX ".hpipack", NAME not empty.
    if (name.size() < 3 + kTempRandom + kTempSuffix.size() || name.front() != '.' || !name.ends_with(kTempSuffix))
        return false;
    name.remove_suffix(kTempSuffix.size());
    const std::string_view random = name.substr(name.size() - kTempRandom);
    name.remove_suffix(kTempRandom);
    return name.back() == '.' && std::all_of(random.begin(), random.end(), isTempLetter);
}

// For example archive "a.hpi", entry "x", reason "bad" gives "archive 'a.hpi', entry 'x': bad".
// With every field empty it gives just "ok" or "failed".
std::string Result::message() const
{
    std::string text;
    if (!archive.empty())
        text += "archive '" + archive + "'";
    if (!entry.empty())
        text += (text.empty() ? "entry '" : ", entry '") + entry + "'";
    if (!text.empty())
        text += ": ";
    return text + (reason.empty() ? (ok() ? "ok" : "failed") : reason);
}

} // namespace hpi
