#pragma once
// The movie decoder behind the movie service: a movie file's video stream decoded in
// order with FFmpeg's libraries and each frame scaled to the size asked. Built only
// when their headers are there (GP25_HAVE_FFMPEG); the libraries are opened when a
// movie is first decoded. Without them nothing opens.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct MovieDecoder;

// Whether this build has the decoder.
bool decoderAvailable();

// Opens a host file; null when it has no video stream the decoder can read.
MovieDecoder* decoderOpen(const std::string& hostPath);
void decoderClose(MovieDecoder* d);
double decoderDuration(const MovieDecoder* d);
// The frame shown at a time (seconds), scaled to width x height as 0x00RRGGBB rows;
// *frame is its number (its time stamp). False when there is none.
bool decoderFrameAt(MovieDecoder* d, double seconds, int width, int height, std::vector<uint32_t>& out,
                    int64_t* frame);

// Whether the decoder met a damaged packet or frame (the movie plays on with what it
// can decode). The decoder's own messages go to the debug log.
bool decoderDamaged(const MovieDecoder* d);

// The whole sound track of a host file as interleaved 16-bit stereo at rate Hz;
// false when it has none the decoder can read.
bool decoderSound(const std::string& hostPath, uint32_t rate, std::vector<int16_t>& out);

}  // namespace plat
