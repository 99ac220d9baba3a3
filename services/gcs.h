#pragma once
// The menu's LZ scheme of its ".gcs" images.
#include <cstddef>
#include <cstdint>

// Unpacks the stream at input (inputSize bytes) into output (capacity bytes) up to
// its end command. Returns the bytes written, or -1 when the stream is cut short,
// would write past the capacity, or copies from before the start of the output.
long SYSdecodeGcs(uint8_t* output, size_t capacity, const uint8_t* input, size_t inputSize);
