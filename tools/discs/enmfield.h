#pragma once
// The enemies' test field, shared by their tests and disctool enemy run: small maps
// written with the map layer writer, solid blocks, "enemy.sq" built with the script
// assembler, a stand-in for the player that records the blows it takes, and a
// recorder of what the enemies do to the rest of the game (sounds, fades, shakes,
// effects, digits, rewards, drops, bombs, explosions, spawns, blows, the watched
// variables and every UTLrand call, whose next results a test may force).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fernel2/gfx/actsys.h"
#include "tools/writers/mapwriter.h"

namespace enmfield {

constexpr Fixed16 PX = 0x10000;
constexpr int MAP_W = 20, MAP_H = 15;  // cells of 32 px: one screen

// ---- maps ------------------------------------------------------------------------------
struct MapFixture {
  const char* name;
  const char* about;  // for --help
};
// flat, room, corridor, raised, pit.
extern const MapFixture MAPS[5];
// The height layer of MAPS[n].
MapLayer mapLayer(int n);
// The index of the named map, -1 when there is none.
int mapIndex(const std::string& name);
// Writes the map's layers, sheets and tileset under hostDir (the folder the current
// Windows folder names) and loads it.
void loadMap(const std::string& hostDir, const MapLayer& height);
// A solid block of list 3 (pixels): it stands where cells cannot, 1 px or 65 px high.
ActRecord* block(int32_t x, int32_t y, int32_t z, int32_t hw, int32_t hd, int32_t h);

// Wave sound with bank 0 of 256 short entries at 22050 Hz (written under hostDir, which
// the Windows folder winDir names), so that sound effects get voices and frequencies;
// false when the sound cannot start. stopSound ends it.
bool startSound(const std::string& hostDir, const std::string& winDir);
void stopSound();

// For drawn runs: the default palette and stand-in sheets (16 x 16 cels of 32 x 32
// pixels, each a square of its own colour) on the enemy sheet of the slot and the
// field's effect sheets (33, 36, 37, 39, 56).
void standInSheets(int slot);

// ---- enemy data ------------------------------------------------------------------------
constexpr int FAMILIES = 0x17;
struct Stats {
  uint32_t kindBits = 0x20000;  // an enemy
  uint32_t word4 = 0;
  uint8_t dropRate = 0;
  uint16_t hp = 10;
  uint8_t attack = 8, defence = 4;
  uint16_t gold = 0, exp = 0;
};
// "enemy.sq": label 1 the family table, each family's variant table, then the records
// (bytes 20 and 21 of each mark its family and variant index).
std::vector<uint8_t> enemySq(const std::function<Stats(int family, int variant)>& stats);
// The file into data slot 4; false when the slot refuses it.
bool loadEnemySq(const std::vector<uint8_t>& file);

// ---- the player stand-in ---------------------------------------------------------------
constexpr uint32_t PLAYER_KIND = 0x10100;
constexpr int GRABBED = 133;  // the grab counter
struct Blow {
  int32_t power;
  uint32_t bits, extra;
};
// List 2, kind 0x10100, box 15, 15, 64, open to every blow; its handler records the blow
// and leaves `outcome` in word 37; word 133 grows by 1 a frame up to 48 while non-zero.
ActRecord* standIn(const Fixed16* pos);
extern uint32_t standInOutcome;
extern std::vector<Blow> standInBlows;
// A new press of a direction key: word 133 loses 8 (0 frees the player).
void standInPress(ActRecord* player);
void standInExec(ActRecord* a);
void standInHit(ActRecord* a);

// ---- the recorder ----------------------------------------------------------------------
// Kinds: se, fade, shake, make, digits, blow, hit, reward, spawn, var, rand.
struct Event {
  std::string kind;
  std::string op;  // the operation (make: its maker)
  std::vector<int32_t> args;
  ActRecord* made = nullptr;  // with its serial: the same live actor or gone
  uint32_t serial = 0;
  bool live = false;  // made, and still live at the end of the frame
  Fixed16 pos[3] = {}, vel[3] = {};  // of `made` at the end of the frame
};
// The watched variables: the player's MP, enemies-hold, crash flags, live enemies.
extern const int WATCHED[];
extern const int WATCHED_COUNT;

// Installs the hooks and seeds UTLrand; clears the record.
void recordStart(uint32_t seed);
void recordStop();
// The events since the last take.
std::vector<Event> takeEvents();
// Fills in whether each event's actor still lives and where it stands now (the end of
// the frame).
void settle(std::vector<Event>& events);
// Every UTLrand call so far: (n, result).
extern std::vector<std::pair<uint32_t, uint32_t>> randLog;
// The next UTLrand calls give these results (the generator still advances).
extern std::deque<uint32_t> randForced;
// Records an event of the caller's own (the runner's hits) in order with the rest.
void recordEvent(Event e);
// Re-reads the watched variables without reporting (after a test's own writes).
void resyncVars();

// ---- the frame -------------------------------------------------------------------------
// One logic frame as the field runs it: the sound guards tick, lists 0-7 run.
void frame();
// The name of an exec callback id ("ENMexplosionExec"), or "exec:N".
std::string execName(uint32_t id);

}  // namespace enmfield
