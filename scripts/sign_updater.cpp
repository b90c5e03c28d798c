// The maker's signing tool for the updater served to the update window.
// Build: cmake -S . -B build -DVRNH_BUILD_SIGNER=ON && cmake --build build --target vrnh_sign_updater
//
//   vrnh_sign_updater keygen SECRET_KEY_FILE
//       makes a new key pair: the secret key goes into a new file (mode 0600) that never
//       goes into the repository; the public key is printed for src/update/UpdaterKey.cpp.
//   vrnh_sign_updater sign SECRET_KEY_FILE UPDATER SIGNED_UPDATER
//       writes UPDATER with its signature trailer to the new file SIGNED_UPDATER, which is
//       what the update server serves as /vrnh/update/aupdate.exe.

#include "update/UpdaterSignature.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vrnh_sign_updater keygen SECRET_KEY_FILE\n"
                         "       vrnh_sign_updater sign SECRET_KEY_FILE UPDATER SIGNED_UPDATER\n");
    return 2;
}

bool writeNewFile(const char* path, const std::string& bytes, mode_t mode)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        std::perror(path);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror(path);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool readFile(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::perror(path);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int keygen(const char* secretPath)
{
    update::PublicKey pk;
    update::SecretKey sk;
    crypto_sign_keypair(pk.data(), sk.data());
    const bool ok = writeNewFile(secretPath, std::string(reinterpret_cast<const char*>(sk.data()), sk.size()), 0600);
    sodium_memzero(sk.data(), sk.size());
    if (!ok)
        return 1;
    std::printf("Public key for src/update/UpdaterKey.cpp:\n");
    for (std::size_t i = 0; i < pk.size(); ++i)
        std::printf("0x%02x,%s", pk[i], (i % 8 == 7) ? "\n" : " ");
    return 0;
}

int sign(const char* secretPath, const char* inPath, const char* outPath)
{
    std::string secret;
    if (!readFile(secretPath, secret))
        return 1;
    if (secret.size() != crypto_sign_SECRETKEYBYTES) {
        std::fprintf(stderr, "%s: not a secret key of %u bytes\n", secretPath, unsigned(crypto_sign_SECRETKEYBYTES));
        return 1;
    }
    update::SecretKey sk;
    std::copy(secret.begin(), secret.end(), sk.begin());
    sodium_memzero(secret.data(), secret.size());
    std::string program;
    if (!readFile(inPath, program))
        return 1;
    const std::string signedFile = update::SignUpdater(program, sk);
    sodium_memzero(sk.data(), sk.size());
    if (signedFile.empty() || !writeNewFile(outPath, signedFile, 0644))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!update::SodiumReady()) {
        std::fprintf(stderr, "libsodium cannot be used\n");
        return 1;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3)
        return keygen(argv[2]);
    if (command == "sign" && argc == 5)
        return sign(argv[2], argv[3], argv[4]);
    return usage();
}
