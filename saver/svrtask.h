#pragma once
// What the saver's window, its walkers and its panel share: the saver's part of a task
// record, the saver's task lists and random numbers, its settings, the client
// rectangle and screen size, and the drawing surfaces.
#include <cstdint>

#include "menu/tsk.h"
#include "platform/gdi.h"
#include "platform/window.h"

// What the saver keeps of a task record beside the shared record layout.
struct SvrTask {
  uint32_t axis;  // walkers: 1 walking horizontally, 0 vertically
  int32_t x, y;
  int32_t dx, dy;  // the step at 100 %
  int32_t centreX, centreY;
  int32_t lastX, lastY;  // where it was drawn last (erased there)
  const uint16_t* frame;  // walkers: into the frame sequence; the panel: its rectangle number
  uint16_t steps;
  uint16_t scale;  // percent
  uint16_t target;
  uint16_t zoom;   // SVR_ZOOMING, SVR_ZOOMED
  uint16_t seq;
};
enum : uint16_t { SVR_ZOOMING = 1, SVR_ZOOMED = 0x10 };
constexpr int kSvrPool = 20;
constexpr int kSvrFrame = 64;  // a character frame's width and height
constexpr int kSvrPanelW = 472, kSvrPanelH = 168;

SvrTask& SVRtask(TaskRecord* record);

// The saver's settings (read at window creation).
struct SvrSettings {
  int32_t count = 1;       // walkers, 0-16
  int32_t message = 1;     // the panel is shown when not 0
  int32_t messageNo = 0;   // 0-4
  char text[260] = {};     // the panel text
  // The panel font's logical-font fields: height, width, escapement, orientation,
  // weight, italic, underline, strike-out, character set, output, clip, quality,
  // pitch and family; and its face (at most 31 bytes).
  int32_t fontFields[13] = {-32, 0, 0, 0, 400, 1, 0, 0, 128, 3, 2, 1, 49};
  char face[32] = {};
  uint32_t textColor = 0xFFFFFF;
};
extern SvrSettings svrSettings;

// The window's client rectangle and the screen's size (system metrics).
extern plat::WinRect svrClient;
extern int svrScreenW, svrScreenH;
// The drawing surfaces: the back buffer and the panel surface.
extern plat::GdiDc* svrBack;
extern plat::GdiDc* svrPanel;
void SVRsetSeed(uint32_t value);
// The random number 0 to n - 1; a range of 0 or less draws from n = 0 (0, the seed
// still advancing).
uint32_t SVRrand(int32_t n);
// The saver's task lists: 20 records, 2 lists, nothing marked for redrawing.
void SVRconfigureTasks();
