#pragma once
// The armed Deku (family 0x10, variant 0x20): a solid guardian 128 px tall floating
// just above the ground, patrolling left and right about its spawn point with a sway
// and a bob. Two arms follow it, tilt with its speed, take the poses of a fixed
// pattern and throw fans of small shots toward +y while it patrols. Between patrol
// legs it charges a heavy ball or a burst of eight swaying wave shots; only while it
// charges is its core open. Its kill drops it to the ground before the collapse.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Body modes and the states of modes 0 and 4.
enum : int32_t { DKA_ACTIVE = 0, DKA_RESTING = 1, DKA_DYING = 2, DKA_HELD = 4 };
enum : int32_t { DKA_PATROL, DKA_BALL, DKA_BURST, DKA_PAUSE };

// Words of the body: patrol legs left, the state timer, the patrol target x, the
// index into the arm pattern table, the sway angle, the frames in the pattern's pair,
// the arm pattern P (0-2), the origin.
constexpr int DKA_LEGS = 75, DKA_TIMER = 76, DKA_TARGET = 108, DKA_PATTERN_AT = 128, DKA_SWAY = 133,
              DKA_PAIR_FRAMES = 134, DKA_PATTERN = 170, DKA_ORIGIN = 173;
// Words of an arm: its held count, its frame count, its side (0 left, 1 right) and pose.
constexpr int DKA_HELD_COUNT = 133, DKA_ARM_FRAMES = 134, DKA_SIDE = 167, DKA_POSE = 168;
// Words of a shot: its launch delay, kind, sway direction, angle, step and amplitude.
constexpr int DKA_DELAY = 134, DKA_KIND = 167, DKA_SWAY_DIR = 74, DKA_SWAY_ANGLE = 75, DKA_SWAY_STEP = 76,
              DKA_AMPLITUDE = 110;

ActRecord* ENMdekuArmedSpawn(const Fixed16* pos, int argument);
void ENMdekuArmedExec(ActRecord* body);
ActRecord* ENMdekuArm();
void ENMdekuArmExec(ActRecord* arm);
ActRecord* ENMdekuArmedCore(ActRecord* body);
void ENMdekuArmedCoreExec(ActRecord* core);
void ENMdekuArmedCoreHit(ActRecord* core);
// Shots at position 0 with their defaults; null on a full pool.
ActRecord* ENMdekuWave();
ActRecord* ENMdekuBall();
ActRecord* ENMdekuArmShot();
void ENMdekuWaveExec(ActRecord* shot);
void ENMdekuBallExec(ActRecord* shot);
void ENMdekuArmShotExec(ActRecord* shot);
