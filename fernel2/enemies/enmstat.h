#pragma once
// An enemy's statistics: the 32-byte record of its code in the enemy data of data
// slot 4, the copy every enemy keeps in its actor, its spawn slot and the live
// counters, and the ground-plane angle the species aim with. The species and the
// spawner both read them; the spawner alone makes enemies (enmspawn.h).
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr int ENM_DATA_SLOT = 4;       // "enemy.sq"
constexpr int ENM_STATS_LABEL = 1;     // the family table
constexpr int ENM_STATS_BYTES = 32;
constexpr int ENM_WORD_STATS = 157;    // the statistics copy, words 157-164
constexpr int ENM_WORD_SLOT = 167;     // spawn slot of the enemy
constexpr int GV_ENM_LIVE = 85;        // live enemies
constexpr int GV_ENM_SLOT_LIVE = 1008; // + slot: live enemies of that slot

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
