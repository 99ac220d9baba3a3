/*
 * Builds the menu's pages as task records and runs them. The records are made once, grouped in
 * lists, and a change of page shows and hides lists, swaps image banks and merges a new palette.
 * Button callbacks pass through one shared tick that turns mouse edges into a click, and the
 * click's action then opens a page, starts a title or drives the movie player. The page records
 * and phases live in one shared structure, while the mouse, the clock and the window come from the
 * menu state. The pages must be created before a page is opened, because creation fills the
 * rectangles that the banks are cut by.
 */
#include "menu/mnupage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menu/amv.h"
#include "menu/grpdraw.h"
#include "menu/grpspr.h"
#include "menu/inpmenu.h"
#include "menu/insdx.h"
#include "menu/insprog.h"
#include "menu/mnuflow.h"
#include "menu/mnulaunch.h"
#include "menu/mnustate.h"
#include "menu/ttl.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "services/drive.h"
#include "services/msd.h"
#include "services/sound.h"
#include "services/wav.h"

// Indexed by the colour counters, which wrap after 11, so the table and the wrap in buttonTick
// have to change together.
const uint8_t kMnuOutlineColors[12][3] = {
    {0, 0, 0},       {165, 165, 240}, {255, 140, 140}, {255, 220, 250}, {160, 255, 160}, {160, 255, 255},
    {255, 255, 160}, {255, 255, 255}, {255, 220, 160}, {240, 180, 255}, {180, 20, 20},   {180, 110, 20},
};

namespace {

MnuPages gp;
// The cells of the game and movie banks: each table's button rectangles.
GrpRect gGameRects[16];
// Filled from the title and movie tables by MNUcreatePages. The bank tables below keep only the
// arrays' addresses, so the contents must be in place before a load.
GrpRect gMovieRects[16];

constexpr const char* kSongs = "GPmenu.mlk";
constexpr uint32_t kHintPriority = 100;

// Cell i is the hint picture of system button i, so the order here must follow kSystemPlaces.
const GrpRect kHpSys1[] = {{0, 0, 224, 64},   {0, 64, 224, 80},  {0, 144, 224, 64}, {0, 208, 224, 64},
                           {0, 272, 224, 64}, {0, 336, 224, 64}, {224, 0, 224, 64}, {0, 400, 224, 64}};
const GrpRect kHpSys2[] = {{0, 0, 256, 48},    {0, 48, 256, 64},   {0, 112, 256, 64},
                           {0, 176, 256, 64},  {0, 240, 256, 64},  {0, 304, 256, 48}};
const GrpRect kHpIcon[] = {{0, 0, 208, 64},    {0, 64, 240, 80},  {0, 144, 240, 80}, {240, 144, 240, 80},
                           {240, 0, 240, 80},  {0, 224, 208, 64}, {240, 80, 192, 64}};
const GrpRect kHpSys3[] = {{0, 0, 176, 64},   {0, 64, 144, 64},  {0, 128, 180, 64},
                           {0, 192, 144, 64}, {0, 320, 208, 80}, {0, 256, 208, 64}};

struct BankFile {
  int bank;
  const char* file;
  const GrpRect* rects;  // null: a grid of cellWidth x cellHeight (0: the whole image)
  int cellWidth, cellHeight;
  int colorKey;
};
// Banks 2 and 3 are cut by the same rectangles, so cell n of bank 2 is a button's normal picture
// and cell n of bank 3 the same button pressed.
const BankFile kTopBanks[] = {
    {2, "bt_game1.gcs", gGameRects, 0, 0, -1}, {3, "bt_game2.gcs", gGameRects, 0, 0, -1},
    {4, "bt_sys1.gcs", nullptr, 96, 48, -1},   {5, "bt_sys2.gcs", nullptr, 96, 48, -1},
    {7, "icon.gcs", nullptr, 32, 32, 8},       {8, "wall.gcs", nullptr, 0, 0, -1},
    {9, "hp_sys1.gcs", kHpSys1, 0, 0, 0},      {10, "hp_sys2.gcs", kHpSys2, 0, 0, 0},
    {12, "hp_icon.gcs", kHpIcon, 0, 0, 0},
};
// These reuse slots 2, 3 and 8 of the top page, so going from one page set to the other means
// freeing the banks and loading the other table.
const BankFile kMovieBanks[] = {
    {2, "bt_avi1.gcs", gMovieRects, 0, 0, 0}, {3, "bt_avi2.gcs", gMovieRects, 0, 0, 13},
    {6, "bt_sys3.gcs", nullptr, 64, 64, -1},  {8, "movie.gcs", nullptr, 0, 0, -1},
    {11, "hp_sys3.gcs", kHpSys3, 0, 0, 1},
};

struct Place {
  int x, y, hintX, hintY;
};
const Place kSystemPlaces[8] = {{530, 64, 306, 60},   {530, 230, 306, 214}, {530, 16, 306, 8},
                                {530, 278, 306, 270}, {530, 400, 306, 392}, {530, 326, 306, 318},
                                {384, 280, 160, 272}, {384, 336, 324, 384}};
// Buttons 1 and 2 share a place, and so do 3 and 4. MNUsetDetailButtons shows exactly one of each
// pair.
const Place kDetailPlaces[6] = {{530, 48, 316, 48},   {530, 112, 308, 104}, {530, 112, 308, 104},
                                {530, 160, 278, 152}, {530, 160, 310, 152}, {530, 400, 312, 404}};
const Place kPlayerPlaces[6] = {{129, 387, 77, 331},  {193, 387, 153, 331}, {257, 387, 201, 331},
                                {321, 387, 281, 331}, {385, 387, 313, 315}, {449, 387, 377, 331}};
const Place kZonePlaces[7] = {{280, 400, 192, 348}, {312, 400, 226, 334}, {344, 400, 258, 334},
                              {312, 400, 230, 296}, {344, 400, 252, 296}, {312, 400, 222, 350},
                              {344, 400, 261, 350}};

// A page palette: the banks merged in order, each from colour 0 for its count.
struct Merge {
  int bank, count;
};
const Merge kPaletteTop[] = {{8, 160}, {2, 80}, {4, 10}, {9, 5}, {3, 80}};
const Merge kPaletteDetail[] = {{8, 160}, {16, 80}, {5, 10}, {7, 11}, {10, 5}, {12, 5}};
// Differs from the movie page's palette only in its second entry: the still picture's colours take
// the place of the movie buttons'.
const Merge kPaletteStill[] = {{8, 160}, {16, 80}, {6, 10}, {11, 5}};
const Merge kPaletteMovie[] = {{8, 160}, {2, 80}, {6, 10}, {11, 5}};

// The bank sits in the high 16 bits and the cell index in the low ones: cellOf(5, 3) is 0x50003.
// Adding 1 to a cell therefore gives the next cell of the same bank, which ownTick relies on.
constexpr uint32_t cellOf(int bank, int index) { return uint32_t(bank) << 16 | uint32_t(index); }

// Whether the frame clock has reached a time, across the clock's wrap.
bool reached(uint32_t time) { return int32_t(MNUstate().frameClock - time) >= 0; }

void click() { WAVplay(0, 0); }
void secondClick() { WAVplay(0, 1); }

void restartSong() { MIDplayFile(0, kSongs, 0); }

void loadBanks(const BankFile* files, size_t n) {
  const MnuState& s = MNUstate();
  // The bank tables hold bare file names, so the menu folder has to be the current directory
  // before a load.
  if (s.menuFolder[0]) plat::setCurrentDir(s.menuFolder);
  for (size_t i = 0; i < n; i++) {
    const BankFile& f = files[i];
    GrpParams p;
    p.colorKey = f.colorKey;
    if (f.rects) {
      GRPloadRectBank(f.bank, f.file, p, f.rects);
    } else {
      GRPloadGridBank(f.bank, f.file, p, f.cellWidth, f.cellHeight);
    }
  }
}

// Bank 16: the picture task's image.
void loadPicture(const char* file) {
  // Freed even when there is no new file, so a title without a picture doesn't keep the previous
  // one's.
  GRPfreeBank(16);
  if (file) {
    const BankFile f{16, file, nullptr, 0, 0, -1};
    loadBanks(&f, 1);
  }
}

void composePalette(const Merge* merges, size_t n) {
  GRPresetPalette();
  for (size_t i = 0; i < n; i++) GRPmergeBankColors(merges[i].bank, 0, merges[i].count);
  GRPrealizePalette(1);
}

void showAndResume(std::initializer_list<uint32_t> lists) {
  for (uint32_t l : lists) MNUshowList(l);
}
void pauseAndHide(std::initializer_list<uint32_t> lists) {
  for (uint32_t l : lists) MNUhideList(l);
}

void putAt(TaskRecord* t, int x, int y) {
  // Record positions are 16.16 fixed point, while the hit boxes stay in whole pixels: x = 530 is
  // stored as 530 * 65536.
  t->x = x << 16;
  t->y = y << 16;
}

// A record of the pages: its change tracked from the first frame on.
TaskRecord* makeRecord(TaskFunc callback, uint32_t list, int x, int y, int priority, uint32_t cell, uint32_t flags) {
  TaskRecord* t = TSKcreateTail(callback, list);
  if (!t) return nullptr;
  putAt(t, x, y);
  t->priority = priority;
  t->cell = t->baseCell = cell;
  t->flags = flags;
  // A last position that differs from the places in the tables above, so that the first frame
  // already counts as a change.
  t->lastX = 640 << 16;
  t->spriteFlags = GRPSPR_TRACKED;
  return t;
}

TaskRecord* makeButton(TaskFunc callback, uint32_t list, int index, const Place& at, int width, int height,
                       int priority, uint32_t cell, uint32_t flags, uint32_t hintCell) {
  TaskRecord* b = makeRecord(callback, list, at.x, at.y, priority, cell, flags);
  if (!b) return nullptr;
  b->index = index;
  b->hitX = at.x;
  b->hitY = at.y;
  b->hitW = width;
  b->hitH = height;
  // The hint is a record of its own in the button's list, so it is shown and hidden with the page.
  // It has no callback and starts with no flags; the button's tick turns it on and off. It can be
  // null, which the ticks check for.
  b->hint = makeRecord(nullptr, list, at.hintX, at.hintY, kHintPriority, hintCell, 0);
  if (b->hint) b->hint->buttonFlags = MNU_BTN_HINT;
  return b;
}

// A game or movie button: its table row's rectangle is its place and hit box.
TaskRecord* makeTableButton(TaskFunc callback, uint32_t list, int index, const TtlRect& r) {
  TaskRecord* b = makeRecord(callback, list, r.x, r.y, 10, cellOf(2, index), TSK_VISIBLE);
  if (!b) return nullptr;
  b->index = index;
  b->hitX = r.x;
  b->hitY = r.y;
  b->hitW = r.width;
  b->hitH = r.height;
  return b;
}

bool mouseOver(const TaskRecord* b) {
  const MnuState& s = MNUstate();
  int dx = s.mouseX - b->hitX, dy = s.mouseY - b->hitY;
  // The right and bottom edges are outside: a button at x = 530 with width 96 covers 530 to 625.
  return dx >= 0 && dx < b->hitW && dy >= 0 && dy < b->hitH;
}

bool hintWanted() {
  const MnuState& s = MNUstate();
  return s.idleTime > 700 || (s.mouseEdges & MNU_EDGE_RHELD);
}

// Paints straight into the back buffer, outside the draw list, so the rectangle has to be marked
// for presenting by hand. The flag set at the end tells a later tick that there is an outline to
// wipe once the mouse has left.
void drawOutline(TaskRecord* b, int kind) {
  const SpriteBank* back = GRPbank(kGrpBackBuffer);
  const DibSurface* s = back ? GRPsurface(back->slot) : nullptr;
  if (s && s->memoryDc) {
    const uint8_t* c = kMnuOutlineColors[gp.colorCounter[kind]];
    GrpRgb rgb{c[0], c[1], c[2]};
    GRPbeginDraw(s->memoryDc);
    GRPsetPenBrush(rgb, rgb);
    GRPframeRect(b->hitX, b->hitY, b->hitW, b->hitH);
    GRPendDraw();
  }
  GRPmarkPresent(b->hitX, b->hitY, b->hitW, b->hitH);
  b->buttonFlags |= MNU_BTN_OUTLINE;
}

// One tick of a button: its hint, hit test, pressed picture and outline. True when
// the left button was released over it while armed: the caller then acts, and no
// outline is drawn this tick.
bool buttonTick(TaskRecord* b, int kind, uint32_t normal, uint32_t pressed, bool enabled = true) {
  // Cleared on each tick and set again further down if still wanted, so a hint disappears by
  // itself when the mouse leaves or the button becomes disabled.
  if (b->hint) b->hint->flags = 0;
  if (b->buttonFlags & MNU_BTN_DISABLED) return false;
  // The counter belongs to the kind, not to the button, and each button that is not disabled
  // advances it. Eight running system buttons move the colour eight steps a tick, through the
  // values 0 to 11.
  gp.colorCounter[kind] = gp.colorCounter[kind] >= 11 ? 0 : gp.colorCounter[kind] + 1;
  if (!enabled || !mouseOver(b)) {
    // Leaving the button disarms it: a press that is dragged off and back on again before the
    // release does not count as a click.
    b->buttonFlags &= ~MNU_BTN_ARMED;
    if (b->buttonFlags & MNU_BTN_OUTLINE) {
      // Done once on leaving, since the outline flag is dropped with it; otherwise the area would
      // be redrawn on every tick.
      GRPinvalidateRect(b->hitX, b->hitY, b->hitW, b->hitH);
      b->buttonFlags &= ~MNU_BTN_OUTLINE;
    }
    b->cell = normal;
    return false;
  }
  if (b->hint && hintWanted()) b->hint->flags = TSK_VISIBLE;
  uint8_t edges = MNUstate().mouseEdges;
  // The press is handled before the release, so when both edges arrive in one tick the button is
  // armed and then fires at once. A release without an earlier press on this button only restores
  // the normal picture.
  if (edges & MNU_EDGE_LDOWN) {
    b->buttonFlags |= MNU_BTN_ARMED;
    b->cell = pressed;
  }
  if (edges & MNU_EDGE_LUP) {
    b->cell = normal;
    bool armed = b->buttonFlags & MNU_BTN_ARMED;
    b->buttonFlags &= ~MNU_BTN_ARMED;
    if (armed) return true;
  }
  drawOutline(b, kind);
  return false;
}

// For buttons whose pictures lie side by side in one bank: system button 2 has base cell 6 and
// shows cell 7 while pressed. The base is read on each tick, so a changed base takes effect at the
// next one.
bool ownTick(TaskRecord* b, int kind) { return buttonTick(b, kind, b->baseCell, b->baseCell + 1); }

// The edges are shared by the button tasks, so clearing them keeps the ones that run later in the
// tick from reacting to a click already handled.
void clearEdges() { MNUstate().mouseEdges = 0; }

// --- the wall and the timers ---

void showTopPage() {
  // The click that ends the title is used up here, so it cannot also arm a button that has just
  // appeared under the mouse.
  MNUstate().mouseEdges &= uint8_t(~MNU_EDGE_LDOWN);
  // Shown but not yet resumed: the buttons can be seen at once, and MNUtitleTimer lets them run
  // 400 clock units later.
  TSKcontrol(TSKC_SHOW, MNU_LIST_GAMES);
  TSKcontrol(TSKC_SHOW, MNU_LIST_SYSTEM);
  gp.wall->startTime = MNUstate().frameClock + 400;
  gp.titlePhase = MNU_TITLE_SHOWN;
}

// Steps the title through its phases. If the pages are created at clock 1000, the wall stands
// alone until 5000 or a click, the buttons then appear, and they start to run 400 later. After
// MNUbackToTitle there is no time limit and a click is needed.
void MNUtitleTimer(TaskRecord* w) {
  bool clicked = MNUstate().mouseEdges & MNU_EDGE_LDOWN;
  switch (gp.titlePhase) {
    case MNU_TITLE_WAIT:
      if (reached(w->startTime) || clicked) showTopPage();
      break;
    case MNU_TITLE_UNTIL_CLICK:
      if (clicked) showTopPage();
      break;
    case MNU_TITLE_SHOWN:
      if (reached(w->startTime)) {
        TSKcontrol(TSKC_RESUME, MNU_LIST_GAMES);
        TSKcontrol(TSKC_RESUME, MNU_LIST_SYSTEM);
        gp.titlePhase = MNU_TITLE_DONE;
      }
      break;
    default: break;
  }
}

// Runs once, 200 clock units after creation or at a click, and then deletes itself. The shared
// pointer is cleared first so that it does not outlive the record.
void MNUpaletteTimer(TaskRecord* t) {
  if (!reached(t->startTime) && !(MNUstate().mouseEdges & MNU_EDGE_LDOWN)) return;
  MNUpaletteTop();
  GRPrealizePalette(0);
  GRPrealizePalette(1);
  gp.paletteTimer = nullptr;
  TSKdelete(t);
}

// Lowers the music by one volume step per 30 clock units and stops it at zero: from level 10 that
// takes about 300 units. A count of -1 is the cancel mark set by MNUcancelFade and ends the task
// without stopping the song.
void MNUfadeTask(TaskRecord* t) {
  if (t->fadeCount == -1) {
    // The pointer is cleared only if it still names this task, as a later fade may have taken its
    // place.
    if (gp.fade == t) gp.fade = nullptr;
    TSKdelete(t);
    return;
  }
  if (t->fadeCount > 0) {
    if (reached(t->startTime)) {
      t->startTime = MNUstate().frameClock + 30;
      t->fadeCount--;
      MIDsetVolume(t->fadeCount);
    }
    return;
  }
  MIDstop();
  // The old level comes back only after the stop, so the jump in volume is not heard and the next
  // song starts at the level found before the fade.
  MIDsetVolume(t->fadeTarget);
  if (gp.fade == t) gp.fade = nullptr;
  TSKdelete(t);
}

// --- the top page ---

void MNUgameButton(TaskRecord* b) {
  int row = b->index;
  // A row without flags gets no hover, outline or click, but its normal picture stays on show.
  bool live = TTLtitles()[row].titleFlags != 0;
  if (!buttonTick(b, MNU_KIND_GAME, cellOf(2, row), cellOf(3, row), live)) return;
  click();
  // Row 6 opens an HTML page and has no detail page, so the top page's lists stay as they are.
  if (row == 6) {
    MNUopenIntroHtml();
    return;
  }
  pauseAndHide({MNU_LIST_GAMES, MNU_LIST_SYSTEM});
  MNUopenDetail(row);
}

// What a click on system button i does.
void systemAction(int index) {
  switch (index) {
    case 0:
      click();
      INSsetupDirectX();
      break;
    case 1:
      click();
      TTLreadInstallState();
      MNUbatchSetup();
      // Read again because the setup may have changed what is installed; the detail page takes its
      // buttons from this state.
      TTLreadInstallState();
      MNUreleaseButtons();
      break;
    case 2:
      click();
      MNUinputSettings();
      MNUreleaseButtons();
      break;
    case 3:
      click();
      MNUrunChecker();
      MNUreleaseButtons();
      break;
    case 4:
      secondClick();
      MNUstate().quitRequest = 1;
      return;
    case 5:
      click();
      MNUbackToTitle();
      return;
    case 6:
      click();
      MNUopenMoviePage();
      return;
    case 7: MNUopenHtmlTop(); return;
    default: return;
  }
  clearEdges();
}

void detailAction(int row, int index);

// A scripted run's flow, taken once the top page's buttons run: the system button's
// action, or the game button's click and then the detail button's.
struct PendingFlow {
  // -1 means not asked for. Either system is set alone, or detail and row are set together;
  // MNUsetFlow keeps to this, and runFlow indexes the detail buttons by it.
  int system = -1, detail = -1, row = -1;
};
PendingFlow gFlow;

void runFlow() {
  // Taken and cleared before anything runs, so the flow happens once and the next tick of button 0
  // is an ordinary one.
  PendingFlow f = gFlow;
  gFlow = PendingFlow{};
  if (f.system >= 0) {
    systemAction(f.system);
    return;
  }
  if (f.row < 0 || f.row >= kTtlTitles || !TTLtitles()[f.row].titleFlags) return;
  click();
  pauseAndHide({MNU_LIST_GAMES, MNU_LIST_SYSTEM});
  // This also sets the detail buttons for the row, so the flags tested next already belong to this
  // title.
  MNUopenDetail(f.row);
  // A click does only what the button shows it can do.
  const TaskRecord* b = gp.detail[f.detail];
  if (!b || !(b->flags & TSK_VISIBLE) || (b->buttonFlags & MNU_BTN_DISABLED)) return;
  detailAction(f.row, f.detail);
}

void MNUsystemButton(TaskRecord* b) {
  // Button 0 alone starts a waiting flow; if all eight buttons looked, the test would only be
  // repeated. Its own tick is skipped for that turn.
  if (b->index == 0 && (gFlow.system >= 0 || gFlow.row >= 0) && !(b->flags & TSK_PAUSED)) {
    runFlow();
    return;
  }
  if (!ownTick(b, MNU_KIND_SYSTEM)) return;
  systemAction(b->index);
}

// --- the detail page ---

// What a click on detail button i of a title row does.
void detailAction(int row, int index) {
  const TitleRecord& t = TTLtitles()[row];
  // For a title with TITLE_INSTRUN the install button starts the title instead: index 1 becomes
  // action 0, while the other buttons keep their own action.
  int action = index == 1 && (t.titleFlags & TITLE_INSTRUN) ? 0 : index;
  switch (action) {
    case 0:
      click();
      click();
      // The page's images are released while the title runs. Bank 16 goes with them, which is why
      // the picture is loaded again below along with the top banks.
      MNUfreePageBanks();
      INPsetTracking(0);
      MNUlaunchTitle(row);
      INPsetTracking(1);
      MNUreleaseButtons();
      MNUloadTopBanks();
      loadPicture(t.iconImage);
      break;
    case 1:
    case 2:
    case 3:
    case 4: {
      click();
      // Indexed by action - 1, so the order must match the buttons: 1 installs, 2 uninstalls, 3
      // makes the save folder and 4 opens the save utility.
      int (*const flows[])(int) = {MNUinstallTitle, MNUuninstallTitle, MNUmakeSaveFolder, MNUsaveUtility};
      flows[action - 1](row);
      // The state has to be read before the buttons are set from it: after an install, the install
      // button gives way to the uninstall button.
      TTLreadInstallState();
      MNUsetDetailButtons(row);
      if (action == 1) MNUreleaseButtons();
      break;
    }
    case 5:
      secondClick();
      showAndResume({MNU_LIST_GAMES, MNU_LIST_SYSTEM});
      pauseAndHide({MNU_LIST_PICTURE, MNU_LIST_DETAIL, MNU_LIST_ZONES});
      MNUpaletteTop();
      return;
    default: return;
  }
  clearEdges();
}

void MNUdetailButton(TaskRecord* b) {
  if (!ownTick(b, MNU_KIND_DETAIL)) return;
  detailAction(b->title, b->index);
}

// A zone reacts to hovering with its hint and takes no clicks, so it has no use for buttonTick.
void MNUzone(TaskRecord* z) {
  if (z->hint) z->hint->flags = 0;
  if (z->buttonFlags & MNU_BTN_DISABLED) return;
  if (mouseOver(z) && hintWanted() && z->hint) z->hint->flags = TSK_VISIBLE;
}

enum ButtonState { SHOWN_ENABLED, SHOWN_DISABLED, HIDDEN };

// Replaces the record's flags as a whole. A hidden button is also marked disabled, so its tick
// ends early and its hint stays off.
void setShown(TaskRecord* b, ButtonState state) {
  if (!b) return;
  if (state == HIDDEN) {
    b->flags = TSK_PAUSED;
    b->buttonFlags |= MNU_BTN_DISABLED;
    return;
  }
  b->flags = TSK_VISIBLE;
  if (state == SHOWN_DISABLED) {
    b->buttonFlags |= MNU_BTN_DISABLED;
  } else {
    b->buttonFlags &= ~MNU_BTN_DISABLED;
  }
}

void setDetail(TaskRecord* b, ButtonState state, int cell) {
  if (!b) return;
  setShown(b, state);
  // Moving baseCell along with cell keeps the pressed picture right, as that is baseCell + 1. For
  // button 1, cell 3 is enabled, 4 pressed and 5 disabled. A hidden button keeps its old cells.
  if (state != HIDDEN) b->cell = b->baseCell = cellOf(5, cell);
}

// --- the movie page ---

void movieFailedBox() {
  plat::messageBox("ムービープレイヤー",
                   "ムービーの再生に失敗しました。ＣＤ内のＡＶＩファイルを直接実行することで、ムービーを再生してください。",
                   plat::MB_OK | plat::MB_SYSTEMMODAL);
}

void backToReady() {
  AMVrelease();
  showAndResume({MNU_LIST_PICTURE});
  gp.playerState = MNU_PLAYER_READY;
  MNUsetPlayerButtons();
}

// The part common to both ways out of the player. The caller names the list to show and then hides
// the rest, sets the state and restarts the song.
void closePlayer(uint32_t list) {
  MNUstate().moviePlaying = 0;
  AMVabortStop();
  AMVhideVideo();
  AMVrelease();
  MNUcancelFade();
  secondClick();
  showAndResume({list});
}

void MNUmovieButton(TaskRecord* b) {
  int m = b->index;
  if (!buttonTick(b, MNU_KIND_MOVIE, cellOf(2, m), cellOf(3, m))) return;
  click();
  pauseAndHide({MNU_LIST_MOVIES});
  MNUstartFade();
  // The list was hidden before the file check, so a movie that is not found has to bring it back.
  if (MNUselectMovie(m)) return;
  showAndResume({MNU_LIST_MOVIES});
  movieFailedBox();
}

// Play: from ready a new render, from pause on where it was.
void playMovie() {
  MnuState& s = MNUstate();
  // The fade has to end before the movie starts, or it would go on changing the volume while the
  // movie plays.
  MNUcancelFade();
  MIDstop();
  WAVclose();
  bool ok = true;
  // A paused movie is still loaded, so it skips the set-up and render and continues from its
  // position.
  if (gp.playerState != MNU_PLAYER_PAUSED) {
    ok = AMVinit();
    if (ok && !AMVrenderFile(s.window, gp.moviePath, kMnuMovieX, kMnuMovieY, kMnuMovieW, kMnuMovieH)) {
      // The box does not say which file; standard error does.
      plat::reportBadFile(gp.moviePath, plat::FileFault::NotItsKind);
      ok = false;
    }
    gp.movieDuration = AMVgetDuration();
  }
  if (ok) {
    pauseAndHide({MNU_LIST_PICTURE});
    s.moviePlaying = 1;
    s.bandCountdown = 5;
    AMVshowVideo();
    ok = AMVplay();
    if (!ok) {
      // Undoes what was set for playback, so that the failure path below starts from the same
      // point whether rendering or playing failed.
      s.moviePlaying = 0;
      AMVhideVideo();
    }
  }
  // A movie that cannot play leaves the page ready, as a missing one does.
  if (!ok) {
    movieFailedBox();
    backToReady();
    return;
  }
  plat::sendMessage(s.window, plat::WM_USER, 0, 0);
  gp.playerState = MNU_PLAYER_PLAYING;
  MNUsetPlayerButtons();
}

void MNUplayerButton(TaskRecord* b) {
  MnuState& s = MNUstate();
  // The end of the movie is noticed in the player buttons' own ticks. The first one to see it puts
  // the state back to ready, so the others skip this in the same tick.
  if (gp.playerState == MNU_PLAYER_PLAYING && AMVgetPosition() >= gp.movieDuration) {
    s.moviePlaying = 0;
    AMVhideVideo();
    AMVstop();
    backToReady();
  }
  if (!ownTick(b, MNU_KIND_PLAYER)) return;
  switch (b->index) {
    case 0: AMVsetPosition(0); break;
    case 1: playMovie(); break;
    case 2:
      AMVpause();
      gp.playerState = MNU_PLAYER_PAUSED;
      MNUsetPlayerButtons();
      break;
    case 3:
      s.moviePlaying = 0;
      AMVhideVideo();
      AMVabortStop();
      backToReady();
      break;
    case 4:
      closePlayer(MNU_LIST_MOVIES);
      pauseAndHide({MNU_LIST_PICTURE});
      gp.playerState = MNU_PLAYER_NONE;
      MNUsetPlayerButtons();
      restartSong();
      break;
    // Goes straight to the top page. The movie banks occupy the top page's slots, so they are
    // freed and reloaded before the palette is merged from them.
    case 5:
      closePlayer(MNU_LIST_GAMES);
      showAndResume({MNU_LIST_SYSTEM});
      pauseAndHide({MNU_LIST_MOVIES, MNU_LIST_PICTURE, MNU_LIST_PLAYER});
      MNUfreePageBanks();
      MNUloadTopBanks();
      MNUpaletteTop();
      restartSong();
      break;
    default: break;
  }
}

}  // namespace

MnuPages& MNUpages() { return gp; }

// Takes a name with an optional title row and returns 1 if it is accepted. "install:3" becomes
// detail button 1 of row 3, and "batch" becomes system button 1. Null clears the flow and is
// accepted; a refused text leaves no flow waiting.
int MNUsetFlow(const char* spec) {
  gFlow = PendingFlow{};
  if (!spec) return 1;
  static const struct {
    const char* name;
    int system, detail;
  } kFlows[] = {{"install", -1, 1},    {"uninstall", -1, 2}, {"savefolder", -1, 3},
                {"saveutil", -1, 4},   {"batch", 1, -1},     {"input", 2, -1},
                {"directx", 0, -1}};
  std::string s = spec ? spec : "";
  std::string name = s.substr(0, s.find(':'));
  int row = -1;
  if (s.find(':') != std::string::npos) {
    std::string r = s.substr(s.find(':') + 1);
    char* end = nullptr;
    long v = std::strtol(r.c_str(), &end, 10);
    // Refuses an empty number, trailing characters and rows outside the table, so "install:" and
    // "install:3x" both fail.
    if (r.empty() || *end || v < 0 || v >= kTtlTitles) return 0;
    row = int(v);
  }
  for (const auto& f : kFlows) {
    if (name != f.name) continue;
    // A detail flow needs a row and a system flow must not have one: "install" and "batch:2" are
    // both refused.
    if ((f.detail >= 0) != (row >= 0)) return 0;
    gFlow = PendingFlow{f.system, f.detail, row};
    return 1;
  }
  return 0;
}

void MNUresetPages() {
  // Drops the pointers without deleting the records they name, so the task lists have to be
  // emptied separately.
  gp = MnuPages{};
  gp.playerState = MNU_PLAYER_NONE;
  std::memset(gGameRects, 0, sizeof gGameRects);
  std::memset(gMovieRects, 0, sizeof gMovieRects);
}

void MNUreleaseButtons() {
  INPreleaseButtons();
  MNUstate().mouseEdges = 0;
}

void MNUloadTopBanks() { loadBanks(kTopBanks, sizeof kTopBanks / sizeof kTopBanks[0]); }
void MNUloadMovieBanks() { loadBanks(kMovieBanks, sizeof kMovieBanks / sizeof kMovieBanks[0]); }

void MNUfreePageBanks() {
  // Covers the slots of both page sets, so it can be called without knowing which one is loaded.
  for (int b = 2; b <= 12; b++) GRPfreeBank(b);
  GRPfreeBank(16);
}

void MNUpaletteTop() { composePalette(kPaletteTop, sizeof kPaletteTop / sizeof kPaletteTop[0]); }
void MNUpaletteDetail() { composePalette(kPaletteDetail, sizeof kPaletteDetail / sizeof kPaletteDetail[0]); }
void MNUpaletteStill() { composePalette(kPaletteStill, sizeof kPaletteStill / sizeof kPaletteStill[0]); }
void MNUpaletteMovie() { composePalette(kPaletteMovie, sizeof kPaletteMovie / sizeof kPaletteMovie[0]); }

void MNUcreatePages() {
  MnuState& s = MNUstate();
  uint32_t now = s.frameClock;
  TTLreadInstallState();
  INSsetProgressPalettes(MNUpaletteDetail, MNUpaletteTop);
  const TitleRecord* titles = TTLtitles();
  const MovieRecord* movies = TTLmovies();
  // The rectangles must be copied before MNUloadTopBanks, which cuts banks 2 and 3 by them.
  for (int i = 0; i < kTtlTitles; i++) {
    const TtlRect& r = titles[i].buttonRect;
    gGameRects[i] = {r.x, r.y, r.width, r.height};
  }
  // The movie table ends after its three rows: the other cells stay empty.
  std::memset(gMovieRects, 0, sizeof gMovieRects);
  for (int i = 0; i < kTtlMovies && movies[i].title; i++) {
    const TtlRect& r = movies[i].buttonRect;
    gMovieRects[i] = {r.x, r.y, r.width, r.height};
  }
  MNUloadTopBanks();

  gp.wall = makeRecord(MNUtitleTimer, MNU_LIST_WALL, 0, 0, 0, cellOf(8, 0), TSK_VISIBLE);
  if (gp.wall) gp.wall->startTime = now + 4000;
  gp.titlePhase = MNU_TITLE_WAIT;

  for (int row = 0; row < kTtlTitles && titles[row].title; row++)
    gp.games[row] = makeTableButton(MNUgameButton, MNU_LIST_GAMES, row, titles[row].buttonRect);
  // The pages are created visible or paused record by record and then hidden as a list, leaving
  // only the wall's list running at the start.
  MNUhideList(MNU_LIST_GAMES);

  for (int m = 0; m < kTtlMovies && movies[m].title; m++)
    gp.movies[m] = makeTableButton(MNUmovieButton, MNU_LIST_MOVIES, m, movies[m].buttonRect);
  MNUhideList(MNU_LIST_MOVIES);

  for (int i = 0; i < 8; i++)
    gp.system[i] = makeButton(MNUsystemButton, MNU_LIST_SYSTEM, i, kSystemPlaces[i], 96, 48, 20, cellOf(4, 3 * i),
                              TSK_VISIBLE, cellOf(9, i));
  MNUhideList(MNU_LIST_SYSTEM);

  // The cells and states here are placeholders; MNUsetDetailButtons sets the real ones when a
  // title is opened.
  for (int i = 0; i < 6; i++)
    gp.detail[i] = makeButton(MNUdetailButton, MNU_LIST_DETAIL, i, kDetailPlaces[i], 96, 48, 20, cellOf(5, 0),
                              TSK_PAUSED, cellOf(10, i));
  MNUhideList(MNU_LIST_DETAIL);

  gp.picture = makeRecord(nullptr, MNU_LIST_PICTURE, 0, 0, 10, cellOf(16, 0), TSK_VISIBLE);
  MNUhideList(MNU_LIST_PICTURE);

  for (int i = 0; i < 7; i++)
    gp.zones[i] =
        makeButton(MNUzone, MNU_LIST_ZONES, i, kZonePlaces[i], 32, 32, 90, cellOf(7, i), TSK_PAUSED, cellOf(12, i));
  MNUhideList(MNU_LIST_ZONES);

  for (int i = 0; i < 6; i++)
    gp.player[i] = makeButton(MNUplayerButton, MNU_LIST_PLAYER, i, kPlayerPlaces[i], 64, 64, 20, cellOf(6, 3 * i),
                              TSK_VISIBLE, cellOf(11, i));
  gp.playerState = MNU_PLAYER_NONE;
  MNUsetPlayerButtons();
  MNUhideList(MNU_LIST_PLAYER);

  // Lives in the wall's list because that one is not hidden here, so the timer runs from the
  // start.
  gp.paletteTimer = TSKcreateTail(MNUpaletteTimer, MNU_LIST_WALL);
  if (gp.paletteTimer) gp.paletteTimer->startTime = now + 200;

  plat::showWindow(s.window, plat::SW_SHOW);
  plat::updateWindow(s.window);
  s.songStarted = MIDplayFile(0, kSongs, 0);
}

void MNUopenDetail(int row) {
  const TitleRecord& t = TTLtitles()[row];
  // The picture is loaded before the palette is set, since MNUpaletteDetail merges colours from
  // bank 16.
  loadPicture(t.iconImage);
  if (gp.picture) putAt(gp.picture, t.iconX, t.iconY);
  showAndResume({MNU_LIST_PICTURE, MNU_LIST_DETAIL, MNU_LIST_ZONES});
  MNUsetDetailButtons(row);
  MNUpaletteDetail();
}

void MNUsetDetailButtons(int row) {
  const TitleRecord& t = TTLtitles()[row];
  uint32_t f = t.titleFlags;
  bool installed = t.instPath[0] != 0, saves = t.savePath[0] != 0;
  bool saveOnHard = saves && SYSdriveKind(t.savePath) == DRIVE_KIND_HARD;
  bool installOnHard = installed && SYSdriveKind(t.instPath) == DRIVE_KIND_HARD;
  bool cd = f & TITLE_CDRUN, usesSave = f & (TITLE_SAVEDATA | TITLE_NEEDSAVE), needsSave = f & TITLE_NEEDSAVE;
  bool installable = f & TITLE_INSTALL;
  // Treated as installable, with running from CD and save data ruled out whatever the other flags
  // say.
  if (f & TITLE_DOSONLY) {
    installable = true;
    cd = usesSave = needsSave = false;
  }
  if (f & TITLE_INSTRUN) {
    installable = true;
    // Clearing installed keeps button 1 shown and enabled, which detailAction then turns into a
    // start of the title.
    installed = cd = usesSave = needsSave = saves = false;
  }
  for (TaskRecord* b : gp.detail)
    if (b) b->title = row;
  TaskRecord** d = gp.detail;
  // Running needs an installed copy or a title that runs from CD, and also a save folder if the
  // title requires one. A CD title that requires a save folder and has none gets the disabled
  // picture, cell 2.
  if ((!installed && !cd) || (needsSave && !saves)) {
    setDetail(d[0], SHOWN_DISABLED, 2);
  } else {
    setDetail(d[0], SHOWN_ENABLED, 0);
  }
  if (!installable) {
    setDetail(d[1], SHOWN_DISABLED, 5);
  } else if (installed) {
    setDetail(d[1], HIDDEN, 0);
  } else {
    setDetail(d[1], SHOWN_ENABLED, 3);
  }
  setDetail(d[2], installable && installed ? SHOWN_ENABLED : HIDDEN, 6);
  if (!usesSave) {
    setDetail(d[3], SHOWN_DISABLED, 11);
  } else if (saves) {
    setDetail(d[3], HIDDEN, 0);
  } else {
    setDetail(d[3], SHOWN_ENABLED, 9);
  }
  setDetail(d[4], usesSave && saves ? SHOWN_ENABLED : HIDDEN, 12);
  setDetail(d[5], SHOWN_ENABLED, 15);
  // One entry per zone, in the order of kZonePlaces. An installable title that uses save data,
  // with both the title and its saves on a hard disk, shows zones 1 and 2.
  const bool zones[7] = {!installed && cd,          installed,  saves && saveOnHard, installed && !installOnHard,
                         saves && !saveOnHard,       !installable, !usesSave};
  for (int i = 0; i < 7; i++) setShown(gp.zones[i], zones[i] ? SHOWN_ENABLED : HIDDEN);
}

void MNUbackToTitle() {
  pauseAndHide({MNU_LIST_GAMES, MNU_LIST_SYSTEM});
  gp.titlePhase = MNU_TITLE_UNTIL_CLICK;
}

void MNUopenMoviePage() {
  MNUfreePageBanks();
  MNUloadMovieBanks();
  pauseAndHide({MNU_LIST_GAMES, MNU_LIST_SYSTEM});
  showAndResume({MNU_LIST_MOVIES, MNU_LIST_PLAYER});
  gp.playerState = MNU_PLAYER_NONE;
  MNUsetPlayerButtons();
  MNUpaletteMovie();
}

int MNUselectMovie(int m) {
  const MovieRecord& mv = TTLmovies()[m];
  loadPicture(mv.stillImage);
  if (gp.picture) putAt(gp.picture, mv.stillX, mv.stillY);
  char path[260];
  // Only the first three characters of the menu folder are used: a folder on drive D gives "D:\",
  // and the movie's folder and file follow.
  std::snprintf(path, sizeof path, "%.3s%s\\%s", MNUstate().menuFolder, mv.folder, mv.file);
  if (!SYSfileExists(path)) {
    plat::reportBadFile(path, plat::FileFault::Missing);
    return 0;
  }
  // The path is stored only once the file is known to exist, so playMovie does not get the path of
  // a missing one.
  std::memcpy(gp.moviePath, path, sizeof path);
  showAndResume({MNU_LIST_PICTURE});
  gp.playerState = MNU_PLAYER_READY;
  MNUsetPlayerButtons();
  MNUpaletteStill();
  return 1;
}

void MNUsetPlayerButtons() {
  // The states in which each button is disabled (the states are single bits).
  const int disabledIn[6] = {MNU_PLAYER_READY | MNU_PLAYER_NONE, MNU_PLAYER_PLAYING | MNU_PLAYER_NONE,
                             MNU_PLAYER_PAUSED | MNU_PLAYER_READY | MNU_PLAYER_NONE,
                             MNU_PLAYER_READY | MNU_PLAYER_NONE, MNU_PLAYER_NONE, 0};
  for (int i = 0; i < 6; i++) {
    TaskRecord* b = gp.player[i];
    if (!b) continue;
    // When ready, buttons 0, 2 and 3 are off; while playing, only button 1 is. With no movie
    // chosen, button 5 alone stays usable.
    bool off = gp.playerState & disabledIn[i];
    if (off) {
      b->buttonFlags |= MNU_BTN_DISABLED;
    } else {
      b->buttonFlags &= ~MNU_BTN_DISABLED;
    }
    // Three cells per button: button 2 has base 6 when enabled and 8 when disabled.
    b->cell = b->baseCell = cellOf(6, 3 * i + (off ? 2 : 0));
  }
}

void MNUstartFade() {
  // The status judged is the volume read's own: the click just played leaves the
  // wave part's 0xFFFF in the shared word even when it played.
  midStatus = 0;
  int level = MIDgetVolume();
  // Without a readable volume there is no level to count down from or return to, so the song plays
  // on unfaded.
  if (MSDgetStatus() != 0) return;
  TaskRecord* t = TSKcreateTail(MNUfadeTask, MNU_LIST_PLAYER);
  if (!t) return;
  // The count falls while the target keeps the original level. A level of 0 stops the song on the
  // task's first run.
  t->fadeTarget = t->fadeCount = level;
  t->startTime = MNUstate().frameClock + 30;
  gp.fade = t;
}

void MNUcancelFade() {
  // Only marks the task, which deletes itself and clears the pointer when it next runs.
  if (gp.fade) gp.fade->fadeCount = -1;
}
