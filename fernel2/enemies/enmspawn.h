#pragma once
// The spawner: an enemy of the species a map's spawn slot names enters the field
// through ENMspawn, draws from the slot's sheet, gets its statistics from the enemy
// data in data slot 4 and is counted in the live-enemy variables.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Registers ENMspawn, ENMexplosion and ENMblockWheel as the field's view of the
// enemies (fernel2/field/enm.h); the program calls it once at start.
void ENMinstall();

// An enemy of the species in spawn slot `slot` at pos (x, y, z) with the argument;
// null when the slot names no species (callers then leave everything as it was).
ActRecord* ENMspawn(int slot, const Fixed16* pos, int argument);

constexpr int ENM_DATA_SLOT = 4;       // "enemy.sq"
constexpr int ENM_STATS_LABEL = 1;     // the family table
constexpr int ENM_STATS_BYTES = 32;
constexpr int ENM_WORD_STATS = 157;    // the statistics copy, words 157-164
constexpr int ENM_WORD_SLOT = 167;     // spawn slot of the enemy
constexpr int GV_ENM_LIVE = 85;        // live enemies
constexpr int GV_ENM_SLOT_LIVE = 1008; // + slot: live enemies of that slot

// A family's spawn operation: the new actor, or null when the pool is full (it frees
// whatever it made first).
using EnmSpawnFn = ActRecord* (*)(const Fixed16* pos, int argument);

// The script address of the 32-byte statistics record of the code in the enemy data;
// 0 (with a diagnostic) when data slot 4 lacks the tables or the record.
uint32_t ENMstatsRecord(uint32_t code);
// Copies the code's record into words 157-164, word 164 the address of its byte 28,
// and spreads hp, defence, attack and gold by rand(value) / 16 each. Nothing changes
// when the record cannot be found.
void ENMloadStats(ActRecord* a, uint32_t code);
// Angle of the direction from p toward q on the ground plane (x, y): 0 toward +x,
// 0x4000 toward +y, 0x8000 toward -x, 0xC000 toward -y.
uint32_t ENMangleTo(const Fixed16* p, const Fixed16* q);

// The HP, attack and defence of an enemy (in its statistics copy).
uint16_t ENMhp(const ActRecord* a);
void ENMsetHp(ActRecord* a, uint16_t hp);
uint8_t ENMattack(const ActRecord* a);
uint8_t ENMdefence(const ActRecord* a);
