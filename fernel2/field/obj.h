#pragma once
// The frame every script-driven field object shares, and the map physics of the ones
// that move. A field object is an actor of list 3 that runs a script of its own (its
// pc, in its creator's data slot) and then its kind's behaviour; scripts steer it
// through the words below (byte offsets, word number = offset / 4).
//
// The frame of a kind, in order: GMKcontactBits, solidity (GMKsolidity), the freeze
// rule (GMKfrozen), the script (GMKscript; a deleted object ends its frame there), the
// behaviour, GMKpassengers, the extra sprites (GMKextraSprites, drawn also when frozen)
// and contact cleared. GMKframe runs that order around a behaviour function.
//
// The physics step of the moving kinds, in order: GMKkeep, carry move (GMKmoveCarry),
// velocity move (GMKmoveVel), GMKdisplacement, GMKstandOn, GMKplatform, GMKgravity.
// GMKphysics runs the plain order; kinds with differences call the steps themselves.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// ---- object words (byte offsets) ---------------------------------------------------
enum : int {
  GMK_CARRY = 260,        // carry x, y, z: the ridden platform's movement, used next frame
  GMK_DIR = 296,          // push direction 1 -y, 2 +x, 3 +y, 4 -x; 0 none
  GMK_UPPER_MODE = 300,   // 0 upper sprite above, 2 lifted, others none
  GMK_BLOCK_KIND = 304,   // index of the tile picture tables
  GMK_CELL_COL = 308,     // map-cell objects: column, row, height level
  GMK_CELL_ROW = 312,
  GMK_CELL_LEVEL = 316,
  GMK_PARAM = 400,        // the object's own parameter (a chest's flag number)
  GMK_DISP = 444,         // displacement x, y, z of this frame (passengers' carry)
  GMK_KNOCK = 456,        // knock-back x, y, z, added to the velocity for movement
  GMK_WIND = 468,         // wind push x, y, z, written by wind objects, cleared after use
  GMK_OPTIONS = 516,      // option bits (GMK_OPT_*)
  GMK_UPPER_H = 524,      // upper-sprite height in pixels (blocks)
  GMK_ANIM = 524,         // animation number (characters)
  GMK_TIMER = 528,        // timer or frame counter
  GMK_PUSH_STEP = 532,    // push step 0-8
  GMK_COUNTER = 536,
  GMK_AIR = 540,          // airborne frames, 0 on the ground
  GMK_STATE = 664,        // springs' state word
  GMK_SPRITE_SET = 664,   // characters' sprite set
  GMK_GRAVITY = 668,      // gravity per frame (blocks)
  GMK_KEEP_PUSH = 668,    // stacking blocks: keeps a push going
  GMK_STACK_COUNT = 672,  // stacking blocks
  GMK_BASE = 684,         // stacking blocks: the block stacked on
  GMK_HOLDER = 688,       // the actor holding the object (a lifted block)
  GMK_CELL_VALUES = 692,  // cell switches: two cell values (692, 696)
};

// Option bits (GMK_OPTIONS), set by scripts.
constexpr uint32_t GMK_OPT_STILL = 0x1;       // movement and collision skipped
constexpr uint32_t GMK_OPT_GRAVITY = 0x2;     // plain blocks fall
constexpr uint32_t GMK_OPT_SHADOW = 0x4;
constexpr uint32_t GMK_OPT_ONSCREEN = 0x8;    // solid only while on screen
constexpr uint32_t GMK_OPT_WEIGHTLESS = 0x10;  // sliding blocks: no gravity, no sliding hits
constexpr uint32_t GMK_OPT_SLIDING = 0x20;
constexpr uint32_t GMK_OPT_SILENT = 0x40;     // sliding blocks: no hard-landing event

// kind bits that make an object solid and standable for the map collision.
constexpr uint32_t GMK_SOLID = 0x30000000;
constexpr Fixed16 GMK_FALL_STEP = 0xC000;         // 0.75 a frame
constexpr Fixed16 GMK_FALL_LIMIT = int32_t(0xFFF00000);  // -16.0

// ---- the frame --------------------------------------------------------------------
// contactNew = contact & ~contactOld, then contactOld = contact.
void GMKcontactBits(ActRecord* a);
// With option 0x8 solid only while the screen position is within x -48..688 and
// y -48..ymax (inclusive); without it solid every frame, unless solidWithout is false
// (then kind is left as it is).
void GMKsolidity(ActRecord* a, int32_t ymax, bool solidWithout = true);
// Frozen when (the freeze group, or all four groups for group 0) meets actFreezeMask.
bool GMKfrozen(const ActRecord* a);
// The floor switch's rule: frozen when the mask has a group that is not the switch's.
bool GMKfrozenOutside(const ActRecord* a);
// GSQstep when pc is non-zero; false when the script deleted the object.
bool GMKscript(ActRecord* a);
// Moves the actors standing on the object by its displacement, then clears the 15
// passenger slots (the passengers refill them next frame).
void GMKpassengers(ActRecord* a);
void GMKclearPassengers(ActRecord* a);
// A one-frame sprite of list 5 (EFFexpire, ACT_DRAWN, attr 0x4030032, scale 1.0, the
// object's shake) with chr at (x, y, z); null on a full pool.
ActRecord* GMKupperSprite(const ActRecord* a, ChrNo chr, Fixed16 x, Fixed16 y, Fixed16 z);
// The upper sprite by mode (chr + 1; mode 0 at y - h, mode 2 at y - h/2, z + 3h, h the
// upper-sprite height) and, with option 0x4, a shadow shown only while the object is
// at least 32 pixels above the ground under it.
void GMKextraSprites(ActRecord* a);
// With option 0x4, a shadow of size class 3 shown only while the object is at least 32
// pixels above the ground under it.
void GMKoptionShadow(ActRecord* a);
// A drop shadow of size class c for the object at (x, y - 1/65536, z); null on a full pool.
ActRecord* GMKshadow(ActRecord* a, int sizeClass);

// The live targets in the first 6 of the object's 8 hit slots, those 6 cleared (the
// last two are neither read nor cleared); at most 6 into out.
int GMKtakeHits6(ActRecord* a, ActRecord** out);

struct GmkFrame {
  int32_t solidYmax;  // the screen's lower bound for option 0x8; 0: no solidity step
  void (*behaviour)(ActRecord*);
  bool passengers;  // move and clear the passengers after the behaviour
  bool extras;      // draw the extra sprites (also when frozen)
};
// The shared frame around a behaviour; false when the script deleted the object.
bool GMKframe(ActRecord* a, const GmkFrame& f);

// ---- the physics step -------------------------------------------------------------
using GmkMover = int (*)(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude);
struct GmkKept {
  Fixed16 pos[3], vel[3];
};
void GMKkeep(const ActRecord* a, GmkKept* k);
// One move of the object by v (itself excluded); airborne frames + 1 when it ends
// above the ground, else 0.
void GMKmoveCounted(ActRecord* a, const Fixed16* v, GmkMover mover);
// The move by the carry vector (only its x and y when xyOnly), plus extra when given.
void GMKmoveCarry(ActRecord* a, GmkMover mover, bool xyOnly = false, const Fixed16* extra = nullptr);
// The move by velocity + knock-back.
void GMKmoveVel(ActRecord* a, GmkMover mover);
// Displacement = (position - kept position) + (velocity - kept velocity).
void GMKdisplacement(ActRecord* a, const GmkKept& k);
// Clears the carry and stands the object on solid objects: on a top the airborne
// frames are cleared; pushed up into one, z is lowered by the push and raised to the
// ground again when that is higher. keptCarry gets the side pushes written.
void GMKstandOn(ActRecord* a, Fixed16* keptCarry);
// The platform under the object: it becomes its passenger, the platform's contact
// gets 0x2 and the carry is its displacement + keptCarry; with none the carry is
// keptCarry and the object leaves its old platform. Returns the platform or null.
ActRecord* GMKplatform(ActRecord* a, const Fixed16* keptCarry);
// Leaves the platform the object stood on (when it is still live).
void GMKleavePlatform(ActRecord* a);
// Above the ground under the box vz -= perFrame, not below -16.0; else vz = 0.
void GMKgravity(ActRecord* a, Fixed16 perFrame);
// Steps 1-7 in the plain order.
void GMKphysics(ActRecord* a, GmkMover mover, Fixed16 gravity = GMK_FALL_STEP);
