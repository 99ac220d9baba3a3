#pragma once
// Packs data into a CNX image (the inverse of CNXdecode): literals, literal runs and
// back references found by a hash-chain search, in segments of at most segmentSize
// output bytes each (0: one segment).
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> CNXencode(const uint8_t* data, size_t size, size_t segmentSize = 0);

// A CNX header (version 2, the given unpacked size) followed by a raw code stream:
// for fixtures that show one code or one fault.
std::vector<uint8_t> CNXwrap(const std::vector<uint8_t>& stream, uint32_t unpackedSize);
