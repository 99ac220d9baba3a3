#pragma once
// AVI files for tests and people (no movie of the disc is copied): uncompressed 24-bit
// frames showing a pattern and the frame number, and optional PCM sound.
#include <cstdint>
#include <string>
#include <vector>

struct AviSound {
  uint16_t channels = 0;  // 0: no sound stream
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<uint8_t> pcm;
};

// Frame n's pixel at (x, y) as 0x00RRGGBB: red across, green down, blue the frame number.
uint32_t AVIpatternPixel(int width, int height, int frame, int x, int y);
std::vector<uint8_t> AVIbuild(int width, int height, int frames, int fps, const AviSound& sound);
// The PCM of a RIFF WAVE file; false with the reason when it is none.
bool AVIreadWav(const std::vector<uint8_t>& file, AviSound& out, std::string* why);
