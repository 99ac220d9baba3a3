#pragma once
// The player's record: the words and state bits of the hero actor, the kinds it is
// made with and finding it in list 2, for what looks at the player without moving it.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Byte offsets of the player's words (the object words are those of the lifted object).
enum : int {
  PLY_FACING = 296,       // 0 up, 1 right, 2 down, 3 left
  PLY_LAG = 300,          // landing or action lag (frames)
  PLY_SPEED = 308,        // walking speed (per axis)
  PLY_LOCK = 316,         // action lock (frames)
  PLY_MENU_COOL = 324,    // menu cool-down (frames)
  PLY_ACTIVE = 360,       // frames since input was last suspended, up to 16
  PLY_ANIM_MODE = 400,    // figures: how the animation is chosen
  PLY_ATTACK_ANIM = 432,  // attack-animation timer
  PLY_STUN = 436,         // > 0 frames without control, < 0 frames of flash only
  PLY_INVULN = 440,       // invulnerability frames
  PLY_DISP = 444,         // displacement of this frame (x, y, z)
  PLY_KNOCK = 456,        // knock-back velocity (x, y, z)
  PLY_PUSH = 468,         // push vector, applied once (x, y, z)
  PLY_WANT_ANIM = 496,
  PLY_CUR_ANIM = 500,
  PLY_EFFECTS = 516,  // 1 hit flash, 2 invulnerability blink, 4 tint
  PLY_STATE = 524,
  PLY_DEATH = 528,   // death timer
  PLY_GRAB = 532,    // grab counter
  PLY_DASH = 536,    // frames the dash command was seen in a row
  PLY_AIR = 540,     // airborne frames
  PLY_FIG_DRAW = 672,  // figures: 1 dark draw, 0 default draw
  PLY_FREEZE = 676,  // frames of doing nothing but drawing
  PLY_CHARGE = 680,  // charge counter of the hand items
  PLY_LIFTED = 684,  // the lifted actor (record address), 0 none
  PLY_HOLDER = 688,  // on a lifted object: the player holding it
};

// State bits (PLY_STATE).
constexpr uint32_t PLY_GUARD = 0x1, PLY_GUARD_PREV = 0x2, PLY_WALK = 0x4, PLY_DASHRUN = 0x8, PLY_STUNNED = 0x10,
                   PLY_GRABBED = 0x20, PLY_HOP = 0x40, PLY_HOP_PREV = 0x80, PLY_ATTACK_KIND = 0xFF00,
                   PLY_USE_HAND1 = 0x20000, PLY_JUMP_BUFFER = 0x40000, PLY_USE_HAND0 = 0x80000,
                   PLY_LIFTING = 0x100000, PLY_RELEASING = 0x200000, PLY_LUNGE = 0x400000, PLY_DYING = 1u << 29,
                   PLY_NO_GAUGE = 1u << 30, PLY_DISABLED = 1u << 31;

constexpr uint32_t PLY_KIND = 0x10100;          // a new game's and a continue's player
constexpr uint32_t PLY_KIND_RESTART = 0x30010100;

// The player: the first actor of list 2 whose kind less its top 4 bits is 0x10100;
// null when there is none.
ActRecord* PLYfind();
