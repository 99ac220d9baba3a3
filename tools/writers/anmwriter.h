#pragma once
// Builds the 3D game's animation files: the header (version 200 with tables A and
// B, or an older version without), then tracks of rotation, scale and position keys.
#include <cstdint>
#include <string>
#include <vector>

struct AnmWTrack {
  struct Rot {
    uint32_t frame;
    float w, x, y, z;
  };
  struct Vec {
    uint32_t frame;
    float x, y, z;
  };
  std::vector<Rot> rotation;
  std::vector<Vec> scale, position;
};
struct AnmWSpec {
  uint16_t version = 200;
  char magic[2] = {'A', 'N'};
  uint32_t length = 0;  // written into every track (read from the first)
  std::vector<AnmWTrack> tracks;
  std::vector<uint32_t> tableA;  // version 200
  uint32_t tableB = 0;           // version 200: records of 32 zero bytes
};

// Tracks follow the 40-byte header, one after the other, then their keys and the tables.
std::vector<uint8_t> ANMWbuild(const AnmWSpec& spec);
// Lines ('#' starts a comment): "anm VERSION [AN|An]", "length N", "tablea V...",
// "tableb N", "track", then for the last track "rot F W X Y Z", "scale F X Y Z",
// "pos F X Y Z".
bool ANMWparse(const std::string& text, AnmWSpec& spec, std::string* error);
