#pragma once
// The updater comes over plain HTTP and is then run, so it must prove that it is the
// maker's: it carries an Ed25519 signature (libsodium's multi-part form, Ed25519ph, so
// that a large file is checked block by block) made with the maker's secret key, and the
// program checks it against the maker's public key, which is built in.
//
// A signed updater file is the program's bytes followed by an 80-byte trailer: the
// 64-byte signature of the program's bytes, then the 16 bytes "VRNH-UPDATER-SIG". The
// server serves the file as it is; the trailer is cut off before the program runs.

#include <sodium.h>

#include <QtGlobal>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace update {

using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;
using SecretKey = std::array<unsigned char, crypto_sign_SECRETKEYBYTES>;

inline constexpr char SignatureMarker[] = "VRNH-UPDATER-SIG";
inline constexpr qint64 SignatureMarkerSize = sizeof SignatureMarker - 1;
inline constexpr qint64 SignatureTrailerSize = crypto_sign_BYTES + SignatureMarkerSize;

// The maker's public key, built into the program.
const PublicKey& BuiltInUpdaterKey();
// The key updaters are checked against: the built-in one; tests put their own key here.
PublicKey& updaterKey();

// Checks the signed updater in the open file fd (read from its start in blocks, the file
// offset is left alone). The length of the program's bytes when the signature was made
// with key's secret key over exactly those bytes; nullopt when the file is not a regular
// file, holds no program bytes, lacks the trailer, or the signature does not match.
std::optional<qint64> VerifyUpdater(int fd, const PublicKey& key);

// The signed form of program (program + trailer). The maker's signing tool uses it.
std::string SignUpdater(std::string_view program, const SecretKey& key);

// Prepares libsodium; false when it cannot be used.
bool SodiumReady();

} // namespace update
