#pragma once
// The attack and equipment objects of the player's hand items: the two weapon
// strikes, the shield's guard, the missile, the bomb, the smash, the thrown item and
// the burst of a charged attack. Each finds its targets with the map's hit scan,
// writes the attack words into them and calls their damage callbacks.
//
// The creator sets the owner (parent), the item record (ATKsetRecord), the start delay,
// the lock, the kind or state and, where it matters, position and velocity.
#include <cstdint>

#include "fernel2/field/itm.h"
#include "fernel2/gfx/actsys.h"

// Byte offsets of the objects' words.
enum : int {
  ATK_FACING = 296,
  ATK_DELAY = 312,
  ATK_LOCK = 316,
  ATK_RECORD = 400,  // the item record (ATKrecord)
  ATK_KIND = 524,    // kind or state; bit 31 once a scan has hit
  ATK_TIMER = 528,
  ATK_AGE = 536,
  ATK_AIR = 540,
  ATK_CARRIED = 628,  // the bomb's and the thrown item's own 32-byte record
};
constexpr uint32_t ATK_HIT = 0x80000000u;

// The item record an object names, null for none. Records of the item area are named
// by their index under a tag (the script space does not map the game variables); any
// other record by its script address.
ItemRecord* ATKrecord(const ActRecord* a);
void ATKsetRecord(ActRecord* a, const ItemRecord* r);
// The live owner (parent word), null when there is none.
ActRecord* ATKowner(const ActRecord* a);
// A blow's power from the record's attack value: (rand(32) + base) x AT / 128.
int32_t ATKpower(const ItemRecord* r, int base = 112);
// Whether a scanned actor is a target of the player's attacks (kind class neither 0
// nor the player's).
bool ATKcounts(const ActRecord* t);
// Calls the target's damage callback; whether it is still the same live actor after.
bool ATKcall(ActRecord* t);
// Takes the first 6 hit slots of the object (then clears all 8): the live actors found.
int ATKtakeHits(ActRecord* a, ActRecord** out);
// The hidden start delay: true while the object waits.
bool ATKwaiting(ActRecord* a);
// Sparks at the centre of the overlap of the two boxes.
void ATKsparks(const ActRecord* a, const ActRecord* t, int kind, int mode, bool burst = false);

ActRecord* ATKcomboStrike();
ActRecord* ATKheavyStrike();
ActRecord* ATKguard();
ActRecord* ATKarrow();
ActRecord* ATKbomb();
ActRecord* ATKsmash();
ActRecord* ATKthrownItem();
ActRecord* ATKchargeBurst();
void ATKcomboStrikeExec(ActRecord* a);
void ATKheavyStrikeExec(ActRecord* a);
void ATKguardExec(ActRecord* a);
void ATKarrowExec(ActRecord* a);
void ATKbombExec(ActRecord* a);
void ATKsmashExec(ActRecord* a);
void ATKthrownItemExec(ActRecord* a);
void ATKchargeBurstExec(ActRecord* a);
