#pragma once
// The 2D game's actors ("ACTsystem"): the 724-byte actor record that the whole game
// and its scripts address by word index, and the runtime on top of the task lists
// (engine/act.h, 2D build): the per-frame runner with the pause rule, deleting
// ranges of lists, the world-to-screen pass with the checker snap, the animation
// tables, the rectangle and box tests and the screen rectangles of actors.
//
// Records live in the script space: pointer words hold 32-bit script addresses of
// records (ACTrecord / ACTaddr turn them into records and back), callback words hold
// callback ids (SPCfuncId / SPCfunc).
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/dgl.h"

using Fixed16 = int32_t;

// flags
constexpr uint32_t ACT_DRAWN = 0x20000000;      // taken by the draw list
constexpr uint32_t ACT_RUNPAUSED = 0x40000000;  // runs while the game is paused
constexpr uint32_t ACT_DEPTHNEG = 0x00800000;   // sort key negated
constexpr uint32_t ACT_DEPTHSCR = 0x00400000;   // sort key less screen y
constexpr uint32_t ACT_MSGWIN = 0x01000000;     // a message window's actor
constexpr uint32_t ACT_SUBTHREAD = 0x10000000;  // its sub-thread was started
// attr
constexpr uint32_t ATTR_KEY = 0x2;
constexpr uint32_t ATTR_WORLD = 0x10;
constexpr uint32_t ATTR_SHAKE = 0x20;
constexpr uint32_t ATTR_CHECKER = 0x80;
constexpr uint32_t ATTR_HOTSPOT = 0x20000;
constexpr uint32_t ATTR_SCALED = 0x40000;
constexpr uint32_t ATTR_NODIRTY = 0x200000;
constexpr uint32_t ATTR_RECTABS = 0x400000;
constexpr uint32_t ATTR_RECTREL = 0x800000;
constexpr uint32_t ATTR_AREAMASK = 0xF000;

struct ActRecord {
  uint32_t flags;          // 0
  uint32_t prev;           // 1   record address
  uint32_t next;           // 2
  uint32_t freeLink;       // 3
  uint32_t exec;           // 4   callback id
  uint32_t w5;             // 5
  uint32_t list;           // 6   run list 0-7
  Fixed16 scrX, scrY;      // 7, 8
  Fixed16 depth;           // 9
  ChrNo chr;               // 10
  uint32_t attr;           // 11
  Fixed16 scaleX, scaleY;  // 12, 13
  uint32_t w14;            // 14
  uint32_t kindWords[15];  // 15-29  the kind's own (a platform's passengers)
  uint32_t platform;       // 30  record address
  int32_t drawRect[4];     // 31-34
  int32_t wait;            // 35
  int32_t result;          // 36  also holds record addresses; attack bits
  uint32_t hitInfo;        // 37
  uint32_t pc;             // 38  script address, 0 = no script
  int32_t slot;            // 39
  int32_t loopCount;       // 40
  uint32_t loopMark;       // 41
  int32_t callDepth;       // 42
  int32_t slotStack[8];    // 43-50
  uint32_t returnStack[8]; // 51-58
  uint32_t subPc;          // 59
  uint32_t w60;            // 60
  int32_t subLoopCount;    // 61
  uint32_t subLoopMark;    // 62
  uint32_t parent, child;  // 63, 64  record addresses
  Fixed16 pushX, pushY;    // 65, 66
  uint32_t w67;            // 67
  Fixed16 vel[3];          // 68-70
  int32_t size[3];         // 71-73  half width, half depth, height (pixels)
  uint32_t w74[6];         // 74-79
  uint32_t msg[12];        // 80-91  message windows' own
  uint32_t w92;            // 92
  uint32_t linked;         // 93  record address
  uint32_t w94[7];         // 94-100
  uint32_t kind;           // 101
  Fixed16 pos[3];          // 102-104
  Fixed16 shake[3];        // 105-107
  uint32_t w108[12];       // 108-119
  int32_t animLeft;        // 120
  int32_t animCtl;         // 121
  int32_t animNext;        // 122
  int32_t animCur;         // 123
  uint32_t w124[2];        // 124-125
  uint32_t draw;           // 126  callback id, 0 = ACTdraw
  int32_t blend;           // 127
  uint32_t blendColor;     // 128
  uint32_t w129[7];        // 129-135
  uint32_t contact, contactNew, contactOld;  // 136-138
  uint32_t vulnMask;       // 139
  uint32_t hitTargets[8];  // 140-147  record addresses
  uint32_t hitBits[8];     // 148-155
  uint32_t onDamage;       // 156  callback id
  uint32_t stats[8];       // 157-164
  int32_t power;           // 165
  uint32_t w166[15];       // 166-180
};
static_assert(sizeof(ActRecord) == 724);
static_assert(offsetof(ActRecord, prev) == 4 && offsetof(ActRecord, exec) == 16);
static_assert(offsetof(ActRecord, list) == 24 && offsetof(ActRecord, scrX) == 28);
static_assert(offsetof(ActRecord, depth) == 36 && offsetof(ActRecord, chr) == 40);
static_assert(offsetof(ActRecord, attr) == 44 && offsetof(ActRecord, scaleX) == 48);
static_assert(offsetof(ActRecord, kindWords) == 60 && offsetof(ActRecord, platform) == 120);
static_assert(offsetof(ActRecord, drawRect) == 124 && offsetof(ActRecord, wait) == 140);
static_assert(offsetof(ActRecord, result) == 144 && offsetof(ActRecord, hitInfo) == 148);
static_assert(offsetof(ActRecord, pc) == 152 && offsetof(ActRecord, slot) == 156);
static_assert(offsetof(ActRecord, loopCount) == 160 && offsetof(ActRecord, loopMark) == 164);
static_assert(offsetof(ActRecord, callDepth) == 168 && offsetof(ActRecord, slotStack) == 172);
static_assert(offsetof(ActRecord, returnStack) == 204 && offsetof(ActRecord, subPc) == 236);
static_assert(offsetof(ActRecord, w60) == 240 && offsetof(ActRecord, subLoopCount) == 244);
static_assert(offsetof(ActRecord, parent) == 252 && offsetof(ActRecord, pushX) == 260);
static_assert(offsetof(ActRecord, vel) == 272 && offsetof(ActRecord, size) == 284);
static_assert(offsetof(ActRecord, msg) == 320 && offsetof(ActRecord, linked) == 372);
static_assert(offsetof(ActRecord, kind) == 404 && offsetof(ActRecord, pos) == 408);
static_assert(offsetof(ActRecord, shake) == 420 && offsetof(ActRecord, animLeft) == 480);
static_assert(offsetof(ActRecord, animCur) == 492 && offsetof(ActRecord, draw) == 504);
static_assert(offsetof(ActRecord, blend) == 508 && offsetof(ActRecord, blendColor) == 512);
static_assert(offsetof(ActRecord, contact) == 544 && offsetof(ActRecord, vulnMask) == 556);
static_assert(offsetof(ActRecord, hitTargets) == 560 && offsetof(ActRecord, hitBits) == 592);
static_assert(offsetof(ActRecord, onDamage) == 624 && offsetof(ActRecord, stats) == 628);
static_assert(offsetof(ActRecord, power) == 660);

// Callbacks of the record.
using ActExecFn = void (*)(ActRecord*);
using ActDrawFn = uint32_t (*)(ActRecord*);
using ActDamageFn = void (*)(ActRecord*);

constexpr int ACT_LISTS = 8;

extern int32_t actPaused;
extern uint32_t actFreezeMask;
extern uint32_t actFrameCount;

// The freeze rule of the kinds' exec functions: the group in flags bits 16-19 (bits
// 20-23 with shift 20), 0 read as all groups.
bool ACTisFrozen(const ActRecord* a, int shift = 16);

// Word n (0-180) of a record, as the scripts address it; null past the record.
uint32_t* ACTword(ActRecord* a, int n);
// The same word n as a signed value, for the game's own code, which names its words
// (a name given as a byte offset is divided by 4); not checked.
inline int32_t& ACTwordRef(ActRecord* a, int n) { return reinterpret_cast<int32_t*>(a)[n]; }
inline const int32_t& ACTwordRef(const ActRecord* a, int n) { return reinterpret_cast<const int32_t*>(a)[n]; }

void ACTexecLists(int first, int last);
void ACTfreeLists(int first, int last);
void ACTcalcScreenPos();

// One step of an animation table of `words` u32 words (reads past it give 0).
uint32_t ACTanimateChr(ActRecord* a, const uint32_t* table, uint32_t words);
uint32_t ACTanimate(ActRecord* a, const uint32_t* table, uint32_t words);

// (x1, y1, x2, y2) with inclusive corners / (x, y, width, height).
bool ACTrectOverlap(const int32_t* a, const int32_t* b);
bool ACTrectOverlapWH(const int32_t* a, const int32_t* b);
// Positions three Fixed16, sizes three pixel counts (half width, half depth, height).
bool ACTboxOverlap(const Fixed16* posA, const int32_t* sizeA, const Fixed16* posB, const int32_t* sizeB);
void ACTboxCentre(const Fixed16* posA, const int32_t* sizeA, const Fixed16* posB, const int32_t* sizeB,
                  Fixed16* out);

int ACTgetScreenRect(const ActRecord* a, DglRect* out);
bool GPgetChrRect(ChrNo chr, const DglRect* override, DglRect* outRect, int32_t* outHotspot);
