#pragma once
// Archive-level encryption (by absolute file offset) and per-chunk scrambling.
#include <cstddef>
#include <cstdint>

namespace hpi::crypt {

// The byte mask that header key `key` gives; 0 means nothing is encrypted.
std::uint8_t keyMask(std::uint32_t key);

// Encrypts or decrypts (the same operation) `size` bytes that stand at absolute file
// offset `offset` in an archive whose key mask is `mask`.
void apply(std::uint8_t* data, std::size_t size, std::uint64_t offset, std::uint8_t mask);

void scramble(std::uint8_t* data, std::size_t size);
void unscramble(std::uint8_t* data, std::size_t size);

// Sum in 32 bits of the bytes, as chunk headers store it.
std::uint32_t checksum(const std::uint8_t* data, std::size_t size);

} // namespace hpi::crypt
