#pragma once
// The field camera and the status gauge, the two parts of the field that follow the
// player. The camera actor sets the map scroll every frame: it follows the player,
// pans to a point, follows another actor or scrolls by a velocity, kept inside the
// map or a rectangle the scripts set. The gauge shows HP and MP with bars that move
// one unit a frame toward the real values, and each equipped slot's frame, icon and
// durability; it and the slot sprites live one frame and are made again every frame.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// The camera's own words (word numbers of the record, as the field commands use them).
constexpr int CAM_OFFSET_X = 71, CAM_OFFSET_Y = 72;  // view-centre offset (px) or target (16.16)
constexpr int CAM_FRAMES = 73;                       // frames left of a velocity scroll
constexpr int CAM_ARRIVED = 131;
constexpr int CAM_MODE = 166;
// The modes: follow the player, pan to a point, follow an actor, scroll by a velocity,
// hold.
enum : uint32_t { CAM_FOLLOW = 0, CAM_PAN = 1, CAM_FOLLOW_ACTOR = 2, CAM_SCROLL = 4, CAM_HOLD = 8 };
// The view the camera keeps inside its bounds: 608 x 480 pixels (a tile less than
// the background's 20 x 16 grid).
constexpr int32_t CAM_VIEW_W = 608, CAM_VIEW_H = 480;

// Makes the camera actor in list 0 (it runs while the game is paused, is never drawn)
// and keeps it in cmdCamera for the field commands; null when the pool is full.
ActRecord* PLYcreateCamera();
void PLYcameraExec(ActRecord* camera);

// The gauge sheet (surface 50) and the ring icons (surface 35).
constexpr int PLY_GAUGE_SHEET = 50, PLY_ICON_SHEET = 35;
// The gauge actor and the slot sprites of this frame (list 5, one frame each).
void PLYcreateHud();
void PLYgaugeExec(ActRecord* gauge);
uint32_t PLYgaugeDraw(ActRecord* gauge);
