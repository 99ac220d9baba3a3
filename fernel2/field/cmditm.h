#pragma once
// Field commands of items: the shop stock, bag and item queries, item names and their
// printing, drops, gold and the linked actor's item record; and the text buffer the
// commands build names and play times in.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr size_t CMD_TEXT = 256;
// Item names and play times built by the commands (code page 932, zero-terminated).
extern char cmdText[CMD_TEXT];
// The shop's roll (ITMrollStock; tests put their own codes here).
extern uint32_t (*cmdRollStock)();
constexpr int CMD_STOCK_RECORDS = 96;
constexpr int CMD_STOCK_TRIES = 10000;  // rolls of 0 before a record is left empty

void CMDshopStock(ActRecord* a);      // 23
void CMDbagFull(ActRecord* a);        // 24
void CMDitemQuery(ActRecord* a);      // 25
void CMDitemName(ActRecord* a);       // 26
void CMDprintItemName(ActRecord* a);  // 27
void CMDdropItems(ActRecord* a);      // 28
void CMDaddGold(ActRecord* a);        // 29
void CMDsetLinkedItem(ActRecord* a);  // 37

// A dropped item of the code at the actor, 48 pixels up, thrown up at 4.0 and to a
// random side, its pickup delay 20; it becomes the actor's linked one. Null on a full
// pool (nothing linked).
ActRecord* CMDdropAt(ActRecord* a, uint32_t code);
// The live actor a record word names, or null.
ActRecord* CMDactor(uint32_t addr);
