#pragma once
// The item model: the 32-byte item records kept in the game variables, their codes,
// and decoding a code into a record from the item data file "item.sq" (data slot 3).
#include <cstddef>
#include <cstdint>

#include "engine/item.h"

constexpr int ITM_DATA_SLOT = 3;
constexpr int ITM_AREA = 1024;   // game variable of record 0 of the item area
constexpr int ITM_RECORDS = 80;

// Record i of the item area (0-79) in the game variables.
ItemRecord* ITMrecord(int i);

// Whether the loaded "item.sq" has the shape its look-ups need (its tables and what
// they name inside the file); a file that has not is named on standard error, and the
// game goes on with the look-ups that fail.
bool ITMcheckData();
// Fills out from the code; a look-up that leaves "item.sq" writes "Item Code Error.\n"
// and leaves the record as far as it was built. 0.
int ITMdecode(uint32_t code, ItemRecord* out);
// Applies the record's enchantment bytes to the record itself. 0.
int ITMenchant(ItemRecord* rec);

struct ActRecord;
// The loot level: kills (at most 65535) + 64 x level + bonus, at most 65535.
int64_t ITMlootLevel(int32_t bonus);
// Random equipment for the shop and for a drop (with a level bonus); 0 when the roll
// fails. ITMdropLoot drops what ITMrollDrop(0) gives (null when nothing).
uint32_t ITMrollStock();
uint32_t ITMrollDrop(int32_t bonus);
ActRecord* ITMdropLoot();
// Appends the item's name to the text in out (size bytes with its zero); 0.
int ITMgeneratedName(uint32_t code, char* out, size_t size);

// The description of the copy's item (appended at out's start; the copy is rebuilt and
// enchanted on the way). 0.
int ITMdescription(ItemRecord* copy, char* out, size_t size);
// What the shop pays for a record (at least 1 unless empty) and what mending it costs.
uint32_t ITMsellPrice(const ItemRecord* r);
uint32_t ITMrepairPrice(const ItemRecord* r);

// Game variables of the player's state that the item model keeps.
constexpr int GV_EQUIP_SLOTS = 16;  // 16-19: item-area index per equipment slot, -1 none
constexpr int GV_MAX_HP = 20, GV_BASE_MAX_HP = 21, GV_HP = 22, GV_MAX_MP = 23, GV_BASE_MAX_MP = 24, GV_MP = 25;
constexpr int GV_LEVEL = 27, GV_KILLS = 54;
constexpr int GV_RESIST = 44, GV_DROP_BONUS = 48, GV_EXP_BONUS = 49, GV_GOLD_BONUS = 50, GV_SPECIAL = 51;
constexpr int ITM_SHOP = 2048;  // game variable of the shop's record 0
constexpr uint32_t ITM_GOLD = 0x900;
constexpr uint32_t ITM_GOLD_MAX = 50000;

// A new game's variables, flags, statistics and the shop's starting goods.
void ITMnewGame();
// Recomputes what equipment changes (maximum HP and MP, resistances, bonuses, word 51).
int ITMapplyEquipment();
// Inventory: record indexes of the item area, -1 when none.
uint32_t ITMgoldTotal();
int ITMpay(int32_t amount);
int32_t ITMaddGold(int32_t amount);
int ITMfreeBagSlot();
int ITMfreeSlot32();
int ITMaddToBag(uint32_t code);
int ITMaddToList32(uint32_t code);
void ITMclear(int index);
int ITMequippedSlotOf(uint32_t code);
int ITMfind32(uint32_t code);
int ITMfindInBag(uint32_t code);
int ITMfindInSecondArea(uint32_t code);
int ITMunequip(int slot);
int ITMfirstEquipped(const int32_t* list);
// Takes the record of a picked-up item: 0 taken, -1 no room.
int ITMcollectRecord(ItemRecord* rec);

struct ActRecord;
// A dropped item of list 4 holding the decoded record (null when the pool is full);
// creators set its position, velocity and amount.
ActRecord* ITMdrop(uint32_t code);
void ITMdropExec(ActRecord* a);
// A lying item's move of the frame: carry, push and velocity with walls ignored,
// platforms, push-out; in the air it falls (and slows when airDrag), on the ground a
// vertical speed of 1.0 or more bounces back divided by bounce; its contact bits cleared.
void ITMmoveItem(ActRecord* a, int bounce, bool airDrag);
// Takes the record of a picked-up dropped item: 0 taken, -1 no room.
int ITMcollect(ActRecord* a);
// The dropped item's own words.
constexpr int ITM_PICKED = 131, ITM_LIFE = 132, ITM_DELAY = 134;
constexpr int32_t ITM_FOREVER = 0x10000;
