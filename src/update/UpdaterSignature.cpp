/*
 * Checks and makes signed updater files with libsodium's multi-part Ed25519 routines.
 * VerifyUpdater uses the file's stat size to split it into program bytes and trailer, compares the
 * marker, hashes the program bytes block by block and checks the trailer's signature against the
 * key. SignUpdater builds the same layout from a program held in memory. Both first go through
 * SodiumReady.
 */
#include "update/UpdaterSignature.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

namespace {

constexpr std::size_t HashBlockSize = 2048;

// Reads exactly size bytes at offset; false on an error or an early end.
bool readAt(int fd, unsigned char* buffer, std::size_t size, off_t offset)
{
    // pread leaves the file offset alone, so the caller's position in fd is kept. A short read
    // goes on from where it stopped, an interrupted one is retried, and a zero return (end of
    // file) counts as failure.
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

bool SodiumReady()
{
    // A function-local static, so sodium_init runs only on the first call and every later call
    // returns that first result.
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

PublicKey& updaterKey()
{
    static PublicKey key = BuiltInUpdaterKey();
    return key;
}

std::optional<qint64> VerifyUpdater(int fd, const PublicKey& key)
{
    if (!SodiumReady())
        return std::nullopt;
    struct stat st {};
    // At least one program byte is required, so a file of exactly the trailer's 80 bytes is
    // refused. A 1,000-byte file gives programLength 920.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= SignatureTrailerSize)
        return std::nullopt;
    const qint64 programLength = st.st_size - SignatureTrailerSize;

    unsigned char trailer[SignatureTrailerSize];
    if (!readAt(fd, trailer, sizeof trailer, static_cast<off_t>(programLength)))
        return std::nullopt;
    // The marker follows the 64-byte signature, so it is compared at trailer offset
    // crypto_sign_BYTES.
    if (std::memcmp(trailer + crypto_sign_BYTES, SignatureMarker, SignatureMarkerSize) != 0)
        return std::nullopt;

    crypto_sign_state state;
    crypto_sign_init(&state);
    unsigned char block[HashBlockSize];
    for (qint64 done = 0; done < programLength;) {
        // The last block may be short: 5,000 program bytes are hashed as 2048, 2048 and 904.
        const std::size_t n = static_cast<std::size_t>(std::min<qint64>(HashBlockSize, programLength - done));
        if (!readAt(fd, block, n, static_cast<off_t>(done)))
            return std::nullopt;
        crypto_sign_update(&state, block, n);
        done += static_cast<qint64>(n);
    }
    // The trailer's first crypto_sign_BYTES bytes are the signature; the marker behind them plays
    // no part in the check.
    if (crypto_sign_final_verify(&state, trailer, key.data()) != 0)
        return std::nullopt;
    return programLength;
}

std::string SignUpdater(std::string_view program, const SecretKey& key)
{
    if (!SodiumReady())
        return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(program.data()), program.size());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr, key.data());
    std::string signedFile(program);
    signedFile.append(reinterpret_cast<const char*>(signature), sizeof signature);
    signedFile.append(SignatureMarker, SignatureMarkerSize);
    return signedFile;
}

} // namespace update
