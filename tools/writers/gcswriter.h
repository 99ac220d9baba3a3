#pragma once
// Packs data into the menu's ".gcs" LZ stream (literal runs and back copies found
// by a real search), the inverse of SYSdecodeGcs.
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> GCSencode(const uint8_t* data, size_t size);
