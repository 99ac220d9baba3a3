// Dialogs and message boxes on the real backend: windows of their own, centred on the
// screen and drawn in the system's grey with the template's face, taking the mouse and
// the keyboard as the system's own do (Return the default button, Esc the cancelling
// one, Tab from control to control, edits with a caret and a selection, drop-down lists).
#include "platform/dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/backend/sdl/sdl_backend.h"
#include "platform/msgbox.h"
#include "platform/text.h"

#include <SDL.h>

#include "platform/backend/sdl/sdl_display.h"
#include "platform/backend/sdl/sdl_x11.h"
#include "platform/font.h"

namespace plat {

namespace {

// The key that answers a button: the letter after its '&' (0: none).
char boxKey(const std::string& word) {
  size_t at = word.find('&');
  return at != std::string::npos && at + 1 < word.size() ? char(std::tolower((unsigned char)word[at + 1])) : 0;
}

// A box the window system could not show is asked on the terminal, or answered
// with its cancelling button when nobody is there to answer.
int terminalBox(const std::string& caption, const std::string& text, uint32_t style) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  int ids[3];
  int n = boxButtons(style, ids);
  if (n == 1) return ids[0];
  if (!isatty(0)) return cancelButton(style);
  // The English words, each asked by its first letter.
  std::string ask, keys;
  for (int i = 0; i < n; i++) {
    std::string w = boxButtonText(ids[i], false);
    w.erase(std::remove(w.begin(), w.end(), '&'), w.end());
    keys += char(std::tolower((unsigned char)w[0]));
    ask += std::string(i ? " / " : "") + "(" + keys.back() + ")" + w.substr(1);
  }
  while (true) {
    std::fprintf(stderr, "%s? ", ask.c_str());
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return cancelButton(style);
    size_t at = keys.find(char(std::tolower((unsigned char)line[0])));
    if (line[0] && at != std::string::npos) return ids[at];
  }
}

}  // namespace

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kFace{0xC0, 0xC0, 0xC0}, kLight{0xFF, 0xFF, 0xFF}, kShadow{0x80, 0x80, 0x80}, kInk{0, 0, 0},
    kGrey{0x80, 0x80, 0x80}, kHigh{0, 0, 0x80}, kHighInk{0xFF, 0xFF, 0xFF}, kWhite{0xFF, 0xFF, 0xFF};
constexpr int kLineHeight = 16;  // a list box's line
constexpr int kComboHeight = 20;

struct Canvas {
  std::vector<uint8_t>& rgb;
  int width, height;
  void dot(int x, int y, Rgb v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = v.r, p[1] = v.g, p[2] = v.b;
  }
  void fill(int x, int y, int w, int h, Rgb v) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++) dot(i, j, v);
  }
  void frame(int x, int y, int w, int h, Rgb topLeft, Rgb bottomRight) {
    for (int i = x; i < x + w; i++) dot(i, y, topLeft), dot(i, y + h - 1, bottomRight);
    for (int j = y; j < y + h; j++) dot(x, j, topLeft), dot(x + w - 1, j, bottomRight);
  }
  void dotted(int x, int y, int w, int h) {
    for (int i = x; i < x + w; i += 2) dot(i, y, kInk), dot(i, y + h - 1, kInk);
    for (int j = y; j < y + h; j += 2) dot(x, j, kInk), dot(x + w - 1, j, kInk);
  }
};

struct Ink {
  Canvas* c;
  Rgb colour;
  int x0, y0, x1, y1;  // the clip
};
void putInk(void* target, int x, int y) {
  auto* k = static_cast<Ink*>(target);
  if (x >= k->x0 && y >= k->y0 && x < k->x1 && y < k->y1) k->c->dot(x, y, k->colour);
}

size_t charLen(const std::string& s, size_t i) { return isLeadByte(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1; }

int textWidth(const FontRef& f, const char* s, size_t n) {
  if (!f || n == 0) return 0;
  DeviceContext dc;
  dc.font = f;
  int w = 0;
  textExtent(dc, s, n, &w, nullptr);
  return w;
}
int textWidth(const FontRef& f, const std::string& s) { return textWidth(f, s.data(), s.size()); }
int fontHeight(const FontRef& f) { return f ? fontMetrics(*f).height : 12; }

// Text with its cell's top-left at (x, y), clipped to the rectangle.
void drawText(Canvas& c, const FontRef& f, int x, int y, const char* s, size_t n, Rgb colour, int cx, int cy, int cw,
              int ch) {
  if (!f || n == 0) return;
  Ink ink{&c, colour, cx, cy, cx + cw, cy + ch};
  textPixels(*f, x, y, s, n, putInk, &ink);
}

// A one-line label in a rectangle, centred down and optionally across; a '&' (when
// asked) underlines the character after it.
void label(Canvas& c, const FontRef& f, int x, int y, int w, int h, std::string s, bool centred, Rgb colour,
           bool mnemonic = false) {
  if (!f || s.empty() || w <= 0 || h <= 0) return;
  size_t mark = mnemonic ? s.find('&') : std::string::npos;
  if (mark != std::string::npos) s.erase(mark, 1);
  int tw = textWidth(f, s), th = fontHeight(f);
  int tx = x + (centred ? (w - tw) / 2 : 0), ty = y + (h - th) / 2;
  drawText(c, f, tx, ty, s.data(), s.size(), colour, x, y, w, h);
  if (mark != std::string::npos && mark < s.size()) {
    int ux = tx + textWidth(f, s.data(), mark), uw = textWidth(f, s.data() + mark, charLen(s, mark));
    c.fill(ux, ty + fontMetrics(*f).ascent + 1, uw, 1, colour);
  }
}

// Whether the character of n bytes at s[i] is one of a set's characters (compared whole:
// a one-byte character never matches a two-byte one's trail byte).
bool oneOf(const std::string& set, const std::string& s, size_t i, size_t n) {
  for (size_t k = 0; k < set.size(); k += charLen(set, k))
    if (charLen(set, k) == n && set.compare(k, n, s, i, n) == 0) return true;
  return false;
}

// Characters a line may not begin with: they hang at the end of the line before.
bool noLineStart(const std::string& s, size_t i, size_t n) {
  static const std::string kClosing =
      ").,!?:;]}、。，．・：；？！ー）」』】〕］｝〉》ぁぃぅぇぉっゃゅょァィゥェォッャュョ｡｣､･ﾞﾟｧｨｩｪｫｯｬｭｮｰ";
  return oneOf(kClosing, s, i, n);
}

// Characters a line may not end with: they go to the next line with what follows.
bool noLineEnd(const std::string& s, size_t i, size_t n) {
  static const std::string kOpening = "([{「『（【〔［｛〈《｢";
  return oneOf(kOpening, s, i, n);
}

// A wrapped line: the bytes shown, and where the next line begins (past a line break).
struct Line {
  size_t start, end, next;
};

// A character of the system's Japanese text (double-byte, or a one-byte kana): a line
// may break on either side of one, as at a blank.
bool breaksAround(const std::string& s, size_t i, size_t n) {
  return n == 2 || (n == 1 && uint8_t(s[i]) >= 0xA1 && uint8_t(s[i]) <= 0xDF);
}

// Lines of a text at its CR LF (or LF) breaks and where a line would pass the width:
// at the line's last place to break (after a blank, beside a Japanese character) before
// the character that does not fit, else before that character; a word of one-byte
// letters moves whole.
std::vector<Line> wrapText(const FontRef& f, const std::string& s, int width) {
  std::vector<Line> out;
  size_t start = 0, i = 0, lastBreak = std::string::npos, wordStart = std::string::npos;
  bool afterJapanese = false, afterOpening = false;
  int w = 0;
  while (i < s.size()) {
    if (s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
      size_t next = i + (s[i] == '\r' ? 2 : 1);
      out.push_back({start, i, next});
      start = i = next;
      w = 0;
      lastBreak = std::string::npos;
      afterJapanese = afterOpening = false;
      continue;
    }
    size_t n = charLen(s, i);
    int adv = textWidth(f, s.data() + i, n);
    bool blank = n == 1 && s[i] == ' ';
    bool letter = n == 1 && std::isalnum(uint8_t(s[i]));
    bool japanese = breaksAround(s, i, n);
    if (!letter) wordStart = std::string::npos;
    else if (wordStart == std::string::npos) wordStart = i;
    bool mayStart = !blank && !noLineStart(s, i, n);
    if (w + adv > width && i > start && mayStart) {
      // A Japanese character that does not fit starts the next line itself.
      size_t cut = japanese && !afterOpening                             ? i
                   : lastBreak != std::string::npos && lastBreak > start ? lastBreak
                   : letter && wordStart > start                         ? wordStart
                                                                         : i;
      out.push_back({start, cut, cut});
      start = cut;
      w = textWidth(f, s.data() + start, i - start);
      lastBreak = std::string::npos;
      continue;
    }
    if (i > start && mayStart && !afterOpening && (japanese || afterJapanese)) lastBreak = i;
    if (blank) lastBreak = i + 1;
    afterJapanese = japanese;
    afterOpening = noLineEnd(s, i, n);
    w += adv;
    i += n;
  }
  out.push_back({start, s.size(), s.size()});
  return out;
}

// The width a line takes, trailing blanks left out.
int lineWidth(const FontRef& f, const std::string& s, const Line& l) {
  size_t end = l.end;
  while (end > l.start && s[end - 1] == ' ') end--;
  return textWidth(f, s.data() + l.start, end - l.start);
}

// --- windows ---------------------------------------------------------------

// A window of the box's or dialog's own, centred on the screen and wholly on it,
// shown with the keyboard's focus (there may be no window manager to give it).
// Where no window manager frames it, it draws its caption bar itself (top pixels
// above the client area), since a box's caption may be half its message. It is
// drawn as many times larger as the programs' windows are (every pixel of its
// picture a square of scale pixels), as fits on the screen. The window manager is
// told it is a dialog that can be moved and closed, nothing else.
struct BoxWindow {
  SDL_Window* win = nullptr;
  uint32_t id = 0;
  int top = 0;    // in the picture's pixels
  int scale = 1;
  std::string caption;  // code page 932
};

// The screen's size in a box's pixels at a scale (all of it when there is no window system).
void boxScreen(int scale, int& sw, int& sh) {
  sw = sh = 0;
  sdl::desktopSize(sw, sh);
  if (sw <= 0 || sh <= 0) sw = 640 * scale, sh = 480 * scale;
  sw /= scale;
  sh /= scale;
}

bool openBoxWindow(BoxWindow& b, const std::string& captionCp932, int w, int h, bool onTop) {
  int s = sdl::boxScale(), sw = 0, sh = 0;
  for (boxScreen(s, sw, sh); s > 1 && (w > sw || h + sdl::kCaptionBarH > sh); boxScreen(s, sw, sh)) s--;
  b.scale = s;
  // A click that gives the window the focus is a click on what it lands on, as on the
  // system (SDL would drop a press that comes just after the focus).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  b.win = SDL_CreateWindow(cp932ToUtf8(captionCp932).c_str(), std::max(0, (sw - w) / 2) * s,
                           std::max(0, (sh - h) / 2) * s, w * s, h * s,
                           SDL_WINDOW_HIDDEN | (onTop ? SDL_WINDOW_ALWAYS_ON_TOP : 0));
  if (!b.win) return false;
  b.id = SDL_GetWindowID(b.win);
  b.caption = captionCp932;
  // Its picture's surface first: SDL may make the window again for it (through a
  // renderer), which would lose what the window manager is told of it.
  SDL_GetWindowSurface(b.win);
  sdl::x11OwnWindow(b.win);
  sdl::x11SetFrame(b.win, FRAME_CAPTION | FRAME_CLOSE, false, true);
  sdl::beginModal(b.win);
  SDL_ShowWindow(b.win);
  // The manager's frame is known once the events of the showing are in.
  SDL_PumpEvents();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(b.win, &top, &left, &bottom, &right) != 0 || top + left + bottom + right == 0) {
    b.top = sdl::kCaptionBarH;
    SDL_SetWindowSize(b.win, w * s, (h + b.top) * s);
    SDL_SetWindowPosition(b.win, std::max(0, (sw - w) / 2) * s, std::max(0, (sh - h - b.top) / 2) * s);
  }
  SDL_RaiseWindow(b.win);
  SDL_SetWindowInputFocus(b.win);
  return true;
}

void presentCanvas(const BoxWindow& b, const std::vector<uint8_t>& rgb, int width, int height) {
  SDL_Surface* s = SDL_GetWindowSurface(b.win);
  if (!s || SDL_LockSurface(s) != 0) return;
  SDL_PixelFormat* f = s->format;
  std::vector<uint8_t> bar;
  if (b.top > 0) {
    bar.assign(size_t(width) * size_t(b.top) * 3, 0);
    sdl::drawCaptionBar(bar, width, b.top, b.caption, false, false);
  }
  int n = b.scale, columns = std::min(s->w, width * n);
  std::vector<uint32_t> line(size_t(std::max(columns, 0)));
  for (int j = 0; j < std::min(s->h, (height + b.top) * n); j++) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + j * s->pitch);
    // A row of the picture makes n rows of the window.
    if (j % n == 0) {
      int pj = j / n;
      const std::vector<uint8_t>& src = pj < b.top ? bar : rgb;
      int sj = pj < b.top ? pj : pj - b.top;
      for (int i = 0; i < columns; i++) {
        const uint8_t* p = &src[(size_t(sj) * size_t(width) + size_t(i / n)) * 3];
        line[size_t(i)] = SDL_MapRGB(f, p[0], p[1], p[2]);
      }
    }
    std::copy(line.begin(), line.end(), row);
  }
  SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(b.win);
}

// Mouse positions in the client area's picture pixels, below a caption bar of the
// window's own.
void toClient(SDL_Event& e, const BoxWindow& b) {
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    e.button.x /= b.scale;
    e.button.y = e.button.y / b.scale - b.top;
  }
  if (e.type == SDL_MOUSEMOTION) {
    e.motion.x /= b.scale;
    e.motion.y = e.motion.y / b.scale - b.top;
  }
}

// A box or dialog has no minimise box; a window manager that minimises it all the
// same (and its owner with it) gets it back at once, else the program would be gone
// from a screen without a task bar.
void keepShown(const SDL_Event& e, const BoxWindow& b) {
  if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) SDL_RestoreWindow(b.win);
}

// Whether an event is for the window: its own id, or (keys and typed text) no window
// at all, which is how the keyboard arrives where nothing has the focus.
bool forWindow(const SDL_Event& e, uint32_t id) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID == id;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID == id || e.key.windowID == 0;
    case SDL_TEXTINPUT: return e.text.windowID == id || e.text.windowID == 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID == id;
    case SDL_MOUSEMOTION: return e.motion.windowID == id;
    case SDL_MOUSEWHEEL: return e.wheel.windowID == id;
    default: return false;
  }
}

// Another window uncovered under the modal one is drawn again, and one clicked or
// given the focus puts the modal ones back over it; a quit request is kept for the
// program's own loop once the modal window is gone.
void otherEvent(const SDL_Event& e, bool* quit) {
  if (e.type == SDL_QUIT) *quit = true;
  sdl::systemEvent(e);
  if (e.type == SDL_WINDOWEVENT) sdl::redrawWindow(e.window.windowID);
  if (e.type == SDL_MOUSEBUTTONDOWN || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
    sdl::raiseModals();
}
void passQuit(bool quit) {
  if (!quit) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

FontRef uiFont(const std::string& face) {
  FontRef f = createFont(FontDesc{12, 0, 400, false, 0x80, 0, face});
  return f ? f : createFont(FontDesc{12, 0, 400, false, 0x80, 0, ""});
}

}  // namespace

void sdl::drawCaptionBar(std::vector<uint8_t>& rgb, int width, int height, const std::string& captionCp932,
                         bool closeBox, bool pressed) {
  Canvas c{rgb, width, height};
  c.fill(0, 0, width, height, kHigh);
  static FontRef bold = createFont(FontDesc{12, 0, 700, false, 0x80, 0, "ＭＳ Ｐゴシック"});
  int room = width - 8 - (closeBox ? sdl::kCloseBoxW + 4 : 0);
  FontRef f = bold ? bold : createFont(FontDesc{12, 0, 700, false, 0x80, 0, ""});
  // A caption too long for the bar ends in "..." after a whole character.
  if (f) label(c, f, 4, 0, room, height, textEllipsis(*f, captionCp932, room), false, kWhite);
  if (!closeBox) return;
  // The system's close box: a small button with a cross.
  int bx = sdl::closeBoxX(width), by = sdl::kCloseBoxY, bw = sdl::kCloseBoxW, bh = sdl::kCloseBoxH;
  c.fill(bx, by, bw, bh, kFace);
  c.frame(bx, by, bw, bh, pressed ? kShadow : kLight, pressed ? kLight : kShadow);
  int cx = bx + 4 + (pressed ? 1 : 0), cy = by + (bh - 8) / 2 + (pressed ? 1 : 0);
  for (int i = 0; i < 8; i++) c.fill(cx + i, cy + i, 2, 1, kInk), c.fill(cx + 6 - i, cy + i, 2, 1, kInk);
}

namespace {

// --- message boxes ---------------------------------------------------------

constexpr int kBoxMargin = 12, kIconSize = 32, kButtonW = 75, kButtonH = 23, kButtonGap = 8;

void drawIcon(Canvas& c, uint32_t icon, int x, int y) {
  if (!icon) return;
  int r = kIconSize / 2, cx = x + r, cy = y + r;
  const char* glyph = "i";
  Rgb body = kWhite, mark{0, 0, 0xFF};
  if (icon == MB_ICONHAND) body = Rgb{0xFF, 0, 0}, mark = kWhite, glyph = "x";
  if (icon == MB_ICONQUESTION) glyph = "?";
  if (icon == MB_ICONEXCLAMATION) body = Rgb{0xFF, 0xFF, 0}, mark = kInk, glyph = "!";
  for (int j = 0; j < kIconSize; j++)
    for (int i = 0; i < kIconSize; i++) {
      int dx = x + i - cx, dy = y + j - cy;
      bool in = icon == MB_ICONEXCLAMATION ? j >= 2 && std::abs(dx) * 2 <= j : dx * dx + dy * dy <= (r - 1) * (r - 1);
      bool edge = icon == MB_ICONEXCLAMATION ? in && (j == kIconSize - 1 || std::abs(dx) * 2 >= j - 2)
                                             : in && dx * dx + dy * dy > (r - 2) * (r - 2);
      if (in) c.dot(x + i, y + j, edge ? kInk : body);
    }
  FontRef big = createFont(FontDesc{22, 0, 700, false, 0, 0, ""});
  if (!big) return;
  int w = textWidth(big, glyph), h = fontHeight(big);
  drawText(c, big, cx - w / 2, cy - h / 2 + (icon == MB_ICONEXCLAMATION ? 3 : 0), glyph, 1, mark, x, y, kIconSize,
           kIconSize);
}

// Draws and runs the box; -1 when no window can be made.
int drawnBox(const std::string& caption, const std::string& text, uint32_t style) {
  if (!sdl::videoOpen()) return -1;
  // Laid out in the box's pixels, on the screen as large as it is in them.
  int sw = 0, sh = 0;
  boxScreen(sdl::boxScale(), sw, sh);
  FontRef font = uiFont("ＭＳ Ｐゴシック");
  uint32_t icon = style & MB_ICONMASK;
  int ids[3];
  int n = boxButtons(style, ids);
  std::string words[3];
  int buttonW = kButtonW;
  for (int i = 0; i < n; i++) {
    words[i] = boxButtonText(ids[i]);
    std::string shown = words[i];
    shown.erase(std::remove(shown.begin(), shown.end(), '&'), shown.end());
    buttonW = std::max(buttonW, textWidth(font, shown) + 16);
  }
  // The text wraps well inside the screen: at most five eighths of its width.
  int textX = kBoxMargin + (icon ? kIconSize + kBoxMargin : 0);
  int maxText = std::max(120, sw * 5 / 8 - textX - kBoxMargin);
  std::vector<Line> lines = wrapText(font, text, maxText);
  int lineH = fontHeight(font) + 2;
  // A text taller than the screen keeps the lines that fit.
  int maxLines = std::max(1, (sh - 120 - kButtonH) / lineH);
  if (int(lines.size()) > maxLines) lines.resize(size_t(maxLines));
  int textW = 0;
  for (const Line& l : lines) textW = std::max(textW, lineWidth(font, text, l));
  int textH = int(lines.size()) * lineH;
  int buttonsW = n * buttonW + (n - 1) * kButtonGap;
  int w = std::max({textX + textW + kBoxMargin, buttonsW + 2 * kBoxMargin, 160});
  int bodyH = std::max(textH, icon ? kIconSize : 0);
  int textY = kBoxMargin + (bodyH - textH) / 2;
  int buttonY = kBoxMargin + bodyH + 16;
  int h = buttonY + kButtonH + kBoxMargin;
  w = std::min(w, sw), h = std::min(h, sh);
  BoxWindow bw;
  if (!openBoxWindow(bw, caption, w, h, (style & MB_SYSTEMMODAL) != 0)) return -1;
  int buttonX0 = (w - buttonsW) / 2;
  auto buttonAt = [&](int px, int py) {
    for (int i = 0; i < n; i++) {
      int bx = buttonX0 + i * (buttonW + kButtonGap);
      if (px >= bx && px < bx + buttonW && py >= buttonY && py < buttonY + kButtonH) return i;
    }
    return -1;
  };
  int focus = 0, held = -1, answer = -1;
  for (int i = 0; i < n; i++)
    if (ids[i] == firstButton(style)) focus = i;
  bool dirty = true, quit = false, gone = false;
  std::vector<uint8_t> rgb;
  while (answer < 0) {
    if (dirty) {
      rgb.assign(size_t(w) * size_t(h) * 3, 0);
      Canvas c{rgb, w, h};
      c.fill(0, 0, w, h, kFace);
      drawIcon(c, icon, kBoxMargin, kBoxMargin);
      for (size_t i = 0; i < lines.size(); i++)
        drawText(c, font, textX, textY + int(i) * lineH, text.data() + lines[i].start, lines[i].end - lines[i].start,
                 kInk, 0, 0, w, h);
      for (int i = 0; i < n; i++) {
        int bx = buttonX0 + i * (buttonW + kButtonGap);
        c.fill(bx, buttonY, buttonW, kButtonH, kFace);
        bool down = held == i;
        c.frame(bx + 1, buttonY + 1, buttonW - 2, kButtonH - 2, down ? kShadow : kLight, down ? kLight : kShadow);
        // The focused button is the one Return presses: framed in black, with a dotted rectangle.
        if (i == focus) c.frame(bx, buttonY, buttonW, kButtonH, kInk, kInk), c.dotted(bx + 4, buttonY + 4, buttonW - 8, kButtonH - 8);
        label(c, font, bx + (down ? 1 : 0), buttonY + (down ? 1 : 0), buttonW, kButtonH, words[i], true, kInk, true);
      }
      presentCanvas(bw, rgb, w, h);
      dirty = false;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (!forWindow(e, bw.id)) {
      // Destroyed by another program: answered as closed.
      if (sdl::destroyedOutside(e, bw.win)) gone = true, answer = cancelButton(style);
      otherEvent(e, &quit);
      if (quit) answer = cancelButton(style);
      continue;
    }
    toClient(e, bw);
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = cancelButton(style);
        keepShown(e, bw);
        dirty = true;
        break;
      case SDL_KEYDOWN: {
        SDL_Keycode k = e.key.keysym.sym;
        bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE) answer = ids[focus];
        if (k == SDLK_ESCAPE) answer = cancelButton(style);
        if (k == SDLK_RIGHT || k == SDLK_DOWN || (k == SDLK_TAB && !shift)) focus = (focus + 1) % n;
        if (k == SDLK_LEFT || k == SDLK_UP || (k == SDLK_TAB && shift)) focus = (focus + n - 1) % n;
        for (int i = 0; i < n; i++)
          if (k > 0 && k < 128 && boxKey(words[i]) && boxKey(words[i]) == char(std::tolower(int(k)))) answer = ids[i];
        dirty = true;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) held = buttonAt(e.button.x, e.button.y);
        if (held >= 0) focus = held;
        dirty = true;
        break;
      case SDL_MOUSEBUTTONUP:
        // A button answers when the press that began on it ends on it.
        if (e.button.button == SDL_BUTTON_LEFT && held >= 0 && buttonAt(e.button.x, e.button.y) == held)
          answer = ids[held];
        held = -1;
        dirty = true;
        break;
      default:
        break;
    }
  }
  sdl::endModal(bw.win);
  if (gone) sdl::x11WindowGone(bw.win);
  SDL_DestroyWindow(bw.win);
  passQuit(quit);
  return answer;
}

}  // namespace

int sdl::messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  int answer = drawnBox(utf8ToCp932(caption), utf8ToCp932(text), style);
  return answer >= 0 ? answer : terminalBox(caption, text, style);
}

namespace dialogrun {

namespace {

bool isFocusable(const Ctl& k) {
  switch (k.t.kind) {
    case DlgKind::Edit:
    case DlgKind::ComboBox:
    case DlgKind::ListBox:
    case DlgKind::Button:
    case DlgKind::DefButton:
    case DlgKind::CheckBox:
    case DlgKind::Radio: return k.enabled;
    default: return false;
  }
}

// --- edits ---

std::vector<Line> editLines(const FontRef& f, const Ctl& k) {
  if (k.t.flags & ES_MULTILINE) return wrapText(f, k.text, std::max(8, k.width - 8));
  return {{0, k.text.size(), k.text.size()}};
}

// The line the caret stands on: the last that begins at or before it.
size_t lineOf(const std::vector<Line>& lines, size_t at) {
  size_t r = 0;
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].start <= at) r = i;
  return r;
}

size_t prevChar(const std::string& s, size_t at) {
  if (at >= 2 && s.compare(at - 2, 2, "\r\n") == 0) return at - 2;
  size_t last = 0;
  for (size_t i = 0; i < at; i += charLen(s, i)) last = i;
  return last;
}
size_t nextChar(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  if (s.compare(at, 2, "\r\n") == 0) return at + 2;
  return at + charLen(s, at);
}

// The offset in a line nearest a pixel across it (from the line's left).
size_t offsetAt(const FontRef& f, const std::string& s, const Line& l, int px) {
  int w = 0;
  for (size_t i = l.start; i < l.end; i += charLen(s, i)) {
    int adv = textWidth(f, s.data() + i, charLen(s, i));
    if (px < w + adv / 2) return i;
    w += adv;
  }
  // A wrapped line's end is the next line's start: the caret stays before its last character's blank.
  return l.end;
}

struct EditBox {
  int x, y, w, h;  // the text's area
  int lineH;
  int rows;  // lines shown
};
EditBox editBox(const FontRef& f, const Ctl& k) {
  int lineH = fontHeight(f);
  if (k.t.flags & ES_MULTILINE) return {k.x + 4, k.y + 3, k.width - 8, k.height - 6, lineH, std::max(1, (k.height - 6) / lineH)};
  return {k.x + 4, k.y + (k.height - lineH) / 2, k.width - 8, lineH, lineH, 1};
}

// Keeps the caret in view: a multi-line edit's first line, a one-line edit's pixels.
void scrollToCaret(const FontRef& f, Ctl& k) {
  std::vector<Line> lines = editLines(f, k);
  EditBox b = editBox(f, k);
  if (k.t.flags & ES_MULTILINE) {
    int row = int(lineOf(lines, k.caret));
    if (row < k.scroll) k.scroll = row;
    if (row >= k.scroll + b.rows) k.scroll = row - b.rows + 1;
    k.scroll = std::clamp(k.scroll, 0, std::max(0, int(lines.size()) - 1));
    return;
  }
  int cx = textWidth(f, k.text.data(), k.caret);
  if (cx - k.scroll > b.w - 1) k.scroll = cx - b.w + 1;
  if (cx < k.scroll) k.scroll = cx;
  k.scroll = std::max(0, std::min(k.scroll, std::max(0, textWidth(f, k.text) - b.w + 1)));
}

size_t caretAtPoint(const FontRef& f, const Ctl& k, int px, int py) {
  std::vector<Line> lines = editLines(f, k);
  EditBox b = editBox(f, k);
  if (k.t.flags & ES_MULTILINE) {
    int row = std::clamp(k.scroll + (py - b.y) / b.lineH, 0, int(lines.size()) - 1);
    if (py < b.y) row = std::max(0, k.scroll - 1);
    return offsetAt(f, k.text, lines[size_t(row)], px - b.x);
  }
  return offsetAt(f, k.text, lines[0], px - b.x + k.scroll);
}

// Replaces the selection (or the range) with typed text, cut to what the edit's limit
// leaves room for, and sends the change.
void replaceRange(Dialog& x, Ctl& k, size_t from, size_t to, std::string ins) {
  if (!(k.t.flags & ES_MULTILINE)) {
    size_t brk = ins.find_first_of("\r\n");
    if (brk != std::string::npos) ins.resize(brk);
  }
  if (k.limit > 0) {
    size_t rest = k.text.size() - (to - from);
    size_t room = size_t(k.limit) > rest ? size_t(k.limit) - rest : 0;
    size_t keep = 0;
    for (size_t i = 0; i < ins.size(); i += charLen(ins, i))
      if (i + charLen(ins, i) <= room) keep = i + charLen(ins, i);
    ins.resize(keep);
  }
  if (ins.empty() && from == to) return;
  size_t caret = from + ins.size();
  setText(x, k, k.text.substr(0, from) + ins + k.text.substr(to));
  k.caret = k.anchor = std::min(caret, k.text.size());
}

void replaceSelection(Dialog& x, Ctl& k, const std::string& ins) {
  replaceRange(x, k, std::min(k.caret, k.anchor), std::max(k.caret, k.anchor), ins);
}

std::string selectedText(const Ctl& k) {
  size_t a = std::min(k.caret, k.anchor), b = std::max(k.caret, k.anchor);
  return k.text.substr(a, b - a);
}

// An edit's keys; false for a key it leaves to the dialog.
bool editKey(Dialog& x, Ctl& k, const FontRef& f, const SDL_Keysym& ks) {
  bool shift = (ks.mod & KMOD_SHIFT) != 0, ctrl = (ks.mod & KMOD_CTRL) != 0;
  bool multi = (k.t.flags & ES_MULTILINE) != 0;
  auto moveTo = [&](size_t at) {
    k.caret = at;
    if (!shift) k.anchor = at;
  };
  std::vector<Line> lines = editLines(f, k);
  const Line& here = lines[lineOf(lines, k.caret)];
  size_t selFrom = std::min(k.caret, k.anchor), selTo = std::max(k.caret, k.anchor);
  switch (ks.sym) {
    case SDLK_LEFT: moveTo(!shift && selFrom != selTo ? selFrom : prevChar(k.text, k.caret)); break;
    case SDLK_RIGHT: moveTo(!shift && selFrom != selTo ? selTo : nextChar(k.text, k.caret)); break;
    case SDLK_HOME: moveTo(ctrl ? 0 : here.start); break;
    case SDLK_END: moveTo(ctrl ? k.text.size() : here.end); break;
    case SDLK_UP:
    case SDLK_DOWN: {
      if (!multi) return false;
      size_t row = lineOf(lines, k.caret);
      int px = textWidth(f, k.text.data() + here.start, k.caret - here.start);
      if (ks.sym == SDLK_UP && row > 0) moveTo(offsetAt(f, k.text, lines[row - 1], px));
      if (ks.sym == SDLK_DOWN && row + 1 < lines.size()) moveTo(offsetAt(f, k.text, lines[row + 1], px));
      break;
    }
    case SDLK_BACKSPACE:
      if (selFrom != selTo) replaceSelection(x, k, "");
      else if (k.caret > 0) replaceRange(x, k, prevChar(k.text, k.caret), k.caret, "");
      break;
    case SDLK_DELETE:
      if (selFrom != selTo) replaceSelection(x, k, "");
      else if (k.caret < k.text.size()) replaceRange(x, k, k.caret, nextChar(k.text, k.caret), "");
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // A multi-line edit of a dialog breaks its line on Ctrl+Return; Return is the dialog's.
      if (!multi || !ctrl) return false;
      replaceSelection(x, k, "\r\n");
      break;
    case SDLK_a:
      if (!ctrl) return false;
      k.anchor = 0, k.caret = k.text.size();
      break;
    case SDLK_c:
    case SDLK_x:
      if (!ctrl) return false;
      if (selFrom != selTo) SDL_SetClipboardText(cp932ToUtf8(selectedText(k)).c_str());
      if (ks.sym == SDLK_x && selFrom != selTo) replaceSelection(x, k, "");
      break;
    case SDLK_v:
      if (!ctrl) return false;
      if (char* clip = SDL_GetClipboardText()) {
        std::string t = utf8ToCp932(clip);
        SDL_free(clip);
        // Line breaks as the edit keeps them.
        std::string cr;
        for (size_t i = 0; i < t.size(); i++) {
          if (t[i] == '\r') continue;
          cr += t[i] == '\n' ? std::string("\r\n") : std::string(1, t[i]);
        }
        replaceSelection(x, k, cr);
      }
      break;
    default: return false;
  }
  scrollToCaret(f, k);
  x.dirty = true;
  return true;
}

void drawEdit(Canvas& c, const FontRef& f, const Ctl& k, bool focused) {
  int bx = k.x, by = k.y, bw = k.width, bh = k.height;
  c.fill(bx, by, bw, bh, k.enabled ? kWhite : kFace);
  c.frame(bx, by, bw, bh, kShadow, kLight);
  c.frame(bx + 1, by + 1, bw - 2, bh - 2, kInk, kFace);
  EditBox b = editBox(f, k);
  int cx = bx + 2, cy = by + 2, cw = bw - 4, ch = bh - 4;
  std::vector<Line> lines = editLines(f, k);
  bool multi = (k.t.flags & ES_MULTILINE) != 0;
  size_t selFrom = std::min(k.caret, k.anchor), selTo = std::max(k.caret, k.anchor);
  Rgb ink = k.enabled ? kInk : kGrey;
  for (size_t r = size_t(multi ? k.scroll : 0); r < lines.size(); r++) {
    const Line& l = lines[r];
    int ly = b.y + (multi ? int(r) - k.scroll : 0) * b.lineH;
    if (multi && ly >= b.y + b.rows * b.lineH) break;
    int lx = b.x - (multi ? 0 : k.scroll);
    drawText(c, f, lx, ly, k.text.data() + l.start, l.end - l.start, ink, cx, cy, cw, ch);
    size_t a = std::max(selFrom, l.start), e = std::min(selTo, l.end);
    if (focused && a < e) {
      int sx = lx + textWidth(f, k.text.data() + l.start, a - l.start);
      int sw = textWidth(f, k.text.data() + a, e - a);
      for (int j = std::max(ly, cy); j < std::min(ly + b.lineH, cy + ch); j++)
        for (int i = std::max(sx, cx); i < std::min(sx + sw, cx + cw); i++) c.dot(i, j, kHigh);
      drawText(c, f, sx, ly, k.text.data() + a, e - a, kHighInk, cx, cy, cw, ch);
    }
    if (focused && r == lineOf(lines, k.caret)) {
      int px = lx + textWidth(f, k.text.data() + l.start, k.caret - l.start);
      if (px >= cx && px < cx + cw)
        for (int j = std::max(ly, cy); j < std::min(ly + b.lineH, cy + ch); j++) c.dot(px, j, kInk);
    }
  }
}

// --- scroll bars ---

// A list with more lines than it shows has a vertical scroll bar at its right, kBarW
// wide: an arrow button at each end, and between them the track with the thumb, whose
// length and place are those of the lines shown among all.
constexpr int kBarW = 16;
struct ScrollBar {
  int x, y, h;             // the bar
  int top, shown, total;  // the first line shown, how many are, of how many
};

void raised(Canvas& c, int x, int y, int w, int h) {
  c.fill(x, y, w, h, kFace);
  c.frame(x, y, w, h, kFace, kInk);
  c.frame(x + 1, y + 1, w - 2, h - 2, kLight, kShadow);
}
// The thumb's place and length in the track.
void thumbOf(const ScrollBar& b, int* at, int* len) {
  int track = b.h - 2 * kBarW;
  *len = std::clamp(track * b.shown / std::max(1, b.total), 8, std::max(8, track));
  *at = b.y + kBarW + (b.total > b.shown ? (track - *len) * b.top / (b.total - b.shown) : 0);
}

void drawScrollBar(Canvas& c, const ScrollBar& b) {
  for (int j = b.y; j < b.y + b.h; j++)
    for (int i = b.x; i < b.x + kBarW; i++) c.dot(i, j, (i + j) % 2 ? kLight : kFace);
  raised(c, b.x, b.y, kBarW, kBarW);
  raised(c, b.x, b.y + b.h - kBarW, kBarW, kBarW);
  for (int i = 0; i < 4; i++) {
    c.fill(b.x + 4 + i, b.y + 9 - i, 7 - 2 * i, 1, kInk);
    c.fill(b.x + 4 + i, b.y + b.h - kBarW + 6 + i, 7 - 2 * i, 1, kInk);
  }
  if (b.h - 2 * kBarW < 8) return;
  int at = 0, len = 0;
  thumbOf(b, &at, &len);
  raised(c, b.x, at, kBarW, len);
}

// A press on the bar sets the first line shown (true): an arrow moves it one line, the
// track beside the thumb a page. False for a press elsewhere.
bool scrollPress(const ScrollBar& b, int px, int py, int* top) {
  if (px < b.x || px >= b.x + kBarW || py < b.y || py >= b.y + b.h) return false;
  int at = 0, len = 0, step = 0;
  thumbOf(b, &at, &len);
  if (py < b.y + kBarW) step = -1;
  else if (py >= b.y + b.h - kBarW) step = 1;
  else if (py < at) step = -b.shown;
  else if (py >= at + len) step = b.shown;
  *top = std::clamp(b.top + step, 0, std::max(0, b.total - b.shown));
  return true;
}

// A list box's lines shown, and its scroll bar (false when all its lines show).
int listRows(const Ctl& k) { return std::max(1, (k.height - 4) / kLineHeight); }
bool listBar(const Ctl& k, ScrollBar* b) {
  *b = {k.x + k.width - 2 - kBarW, k.y + 2, k.height - 4, k.top, listRows(k), int(k.entries.size())};
  return b->total > b->shown;
}

// --- combo boxes ---

int comboRows(const Ctl& k) {
  int fit = std::max(1, (k.height - kComboHeight - 2) / kLineHeight);
  return std::max(1, std::min(int(k.entries.size()), fit));
}
// The open list: below the box, or above it where the dialog has no room below.
void comboList(const Dialog& x, const Ctl& k, int* ly, int* lh) {
  *lh = comboRows(k) * kLineHeight + 2;
  *ly = k.y + kComboHeight;
  if (*ly + *lh > x.clientHeight && k.y - *lh >= 0) *ly = k.y - *lh;
}

void openCombo(Ctl& k) {
  if (k.entries.empty()) return;
  k.dropped = true;
  k.hot = std::max(0, k.selection);
  k.listTop = std::clamp(k.hot - comboRows(k) + 1, 0, std::max(0, int(k.entries.size()) - comboRows(k)));
}
void moveHot(Ctl& k, int by) {
  k.hot = std::clamp(k.hot + by, 0, int(k.entries.size()) - 1);
  int rows = comboRows(k);
  if (k.hot < k.listTop) k.listTop = k.hot;
  if (k.hot >= k.listTop + rows) k.listTop = k.hot - rows + 1;
}

void drawCombo(Canvas& c, const FontRef& f, const Ctl& k, bool focused) {
  int bx = k.x, by = k.y, bw = k.width;
  Rgb ink = k.enabled ? kInk : kGrey;
  c.fill(bx, by, bw, kComboHeight, k.enabled ? kWhite : kFace);
  c.frame(bx, by, bw, kComboHeight, kShadow, kLight);
  c.frame(bx + 1, by + 1, bw - 2, kComboHeight - 2, kInk, kFace);
  int ax = bx + bw - 18;
  c.fill(ax, by + 2, 16, kComboHeight - 4, kFace);
  c.frame(ax, by + 2, 16, kComboHeight - 4, k.dropped ? kShadow : kLight, k.dropped ? kLight : kShadow);
  for (int i = 0; i < 4; i++) c.fill(ax + 4 + i, by + 8 + i, 8 - 2 * i, 1, ink);
  if (k.selection >= 0 && k.selection < int(k.entries.size())) {
    bool high = focused && !k.dropped;
    if (high) c.fill(bx + 3, by + 3, ax - bx - 4, kComboHeight - 6, kHigh);
    label(c, f, bx + 4, by, ax - bx - 6, kComboHeight, k.entries[size_t(k.selection)], false, high ? kHighInk : ink);
  }
}

// The open list's scroll bar; false when all its entries show.
bool comboBar(const Dialog& x, const Ctl& k, ScrollBar* b) {
  int ly = 0, lh = 0;
  comboList(x, k, &ly, &lh);
  *b = {k.x + k.width - 1 - kBarW, ly + 1, lh - 2, k.listTop, comboRows(k), int(k.entries.size())};
  return b->total > b->shown;
}
// The width of the open list's entries.
int comboEntriesWidth(const Dialog& x, const Ctl& k) {
  ScrollBar b;
  return k.width - 2 - (comboBar(x, k, &b) ? kBarW : 0);
}

void drawComboList(Canvas& c, const FontRef& f, const Dialog& x, const Ctl& k) {
  int ly = 0, lh = 0;
  comboList(x, k, &ly, &lh);
  c.fill(k.x, ly, k.width, lh, kWhite);
  c.frame(k.x, ly, k.width, lh, kInk, kInk);
  int ew = comboEntriesWidth(x, k);
  for (int row = 0; row < comboRows(k) && k.listTop + row < int(k.entries.size()); row++) {
    int line = k.listTop + row, y = ly + 1 + row * kLineHeight;
    bool hot = line == k.hot;
    if (hot) c.fill(k.x + 1, y, ew, kLineHeight, kHigh);
    label(c, f, k.x + 4, y, ew - 6, kLineHeight, k.entries[size_t(line)], false, hot ? kHighInk : kInk);
  }
  ScrollBar b;
  if (comboBar(x, k, &b)) drawScrollBar(c, b);
}

// The entry under a point of the open list; -1 outside it.
int comboEntryAt(const Dialog& x, const Ctl& k, int px, int py) {
  int ly = 0, lh = 0;
  comboList(x, k, &ly, &lh);
  if (px < k.x || px >= k.x + 1 + comboEntriesWidth(x, k) || py < ly + 1 || py >= ly + lh - 1) return -1;
  int line = k.listTop + (py - ly - 1) / kLineHeight;
  return line < int(k.entries.size()) ? line : -1;
}

// --- check boxes and radio buttons ---

// The system's pictures: a sunken square of 13 pixels (a tick in it when checked) and a
// sunken round one of 12 (a dot in it). Letters: S shadow, K dark, F face, L light,
// W the well (white, the face when disabled), '#' the mark; '.' leaves what is below.
const char* const kCheckBox[13] = {
    "SSSSSSSSSSSSL", "SKKKKKKKKKKFL", "SKWWWWWWWWWFL", "SKWWWWWWW#WFL", "SKWWWWWW##WFL",
    "SKW#WWW###WFL", "SKW##W###WWFL", "SKW#####WWWFL", "SKWW###WWWWFL", "SKWWW#WWWWWFL",
    "SKWWWWWWWWWFL", "SFFFFFFFFFFFL", "LLLLLLLLLLLLL"};
const char* const kRadio[12] = {"....SSSS....", "..SSKKKKSS..", ".SKKWWWWKKL.", ".SKWWWWWWFL.",
                                "SKWWW##WWWFL", "SKWW####WWFL", "SKWW####WWFL", "SKWWW##WWWFL",
                                ".SKWWWWWWFL.", ".SFFWWWWFFL.", "..LLFFFFLL..", "....LLLL...."};

void drawGlyph(Canvas& c, const char* const* rows, int size, int x, int y, bool checked, bool enabled) {
  Rgb well = enabled ? kWhite : kFace, mark = enabled ? kInk : kGrey;
  for (int j = 0; j < size; j++)
    for (int i = 0; i < size; i++) {
      char p = rows[j][i];
      if (p == '#') p = checked ? '#' : 'W';
      if (p == '.') continue;
      Rgb v = p == 'S' ? kShadow : p == 'K' ? kInk : p == 'F' ? kFace : p == 'L' ? kLight : p == 'W' ? well : mark;
      c.dot(x + i, y + j, v);
    }
}

// The glyph at the control's left, centred down, and the label after it. A control
// too narrow for its label still shows the label's last character that begins inside
// it whole, and the focus rectangle goes round the label, not through it.
void drawCheck(Canvas& c, const FontRef& f, const Ctl& k, bool focused) {
  bool radio = k.t.kind == DlgKind::Radio;
  int size = radio ? 12 : 13;
  drawGlyph(c, radio ? kRadio : kCheckBox, size, k.x, k.y + (k.height - size) / 2, k.checked, k.enabled);
  if (!f || k.text.empty()) return;
  int tx = k.x + 16, th = fontHeight(f), ty = k.y + (k.height - th) / 2;
  size_t n = 0;
  for (int w = 0; n < k.text.size() && tx + w < k.x + k.width; n += charLen(k.text, n))
    w += textWidth(f, k.text.data() + n, charLen(k.text, n));
  int tw = textWidth(f, k.text.data(), n);
  drawText(c, f, tx, ty, k.text.data(), n, k.enabled ? kInk : kGrey, tx, ty, tw + 2, th);
  if (focused) c.dotted(tx - 2, ty - 1, tw + 4, th + 2);
}

// --- the dialog ---

void drawControls(Dialog& x, const FontRef& font, const Ctl* focus, const Ctl* held) {
  Canvas c{x.canvas, x.clientWidth, x.clientHeight};
  const Ctl* open = nullptr;
  for (const Ctl& k : x.controls) {
    Rgb ink = k.enabled ? kInk : kGrey;
    int bx = k.x, by = k.y, bw = k.width, bh = k.height;
    bool focused = &k == focus;
    switch (k.t.kind) {
      case DlgKind::Picture:
        break;
      case DlgKind::Button:
      case DlgKind::DefButton:
      case DlgKind::UpDown: {
        bool down = &k == held;
        c.fill(bx, by, bw, bh, kFace);
        c.frame(bx, by, bw, bh, down ? kShadow : kLight, down ? kLight : kShadow);
        if (k.t.kind == DlgKind::DefButton) c.frame(bx - 1, by - 1, bw + 2, bh + 2, kInk, kInk);
        if (k.t.kind == DlgKind::UpDown) {
          // Two arrows: the upper half steps up, the lower down.
          c.frame(bx, by + bh / 2, bw, 1, kShadow, kShadow);
          for (int i = 0; i < 3; i++) {
            c.fill(bx + bw / 2 - i, by + bh / 4 - 1 + i, 2 * i + 1, 1, ink);
            c.fill(bx + bw / 2 - i, by + bh * 3 / 4 + 1 - i, 2 * i + 1, 1, ink);
          }
          break;
        }
        if (focused) c.dotted(bx + 3, by + 3, bw - 6, bh - 6);
        label(c, font, bx + (down ? 1 : 0), by + (down ? 1 : 0), bw, bh, k.text, true, ink);
        break;
      }
      case DlgKind::GroupBox: {
        int tw = textWidth(font, k.t.text);
        c.frame(bx, by + 6, bw, bh - 6, kShadow, kLight);
        c.fill(bx + 6, by, std::min(bw - 12, tw + 4), 12, kFace);
        label(c, font, bx + 8, by, bw - 16, 12, k.t.text, false, ink);
        break;
      }
      case DlgKind::ComboBox:
        drawCombo(c, font, k, focused);
        if (k.dropped) open = &k;
        break;
      case DlgKind::Radio:
      case DlgKind::CheckBox:
        drawCheck(c, font, k, focused);
        break;
      case DlgKind::Static: {
        // Wrapped to the control's width at its blanks, else between characters.
        std::vector<Line> lines = wrapText(font, k.text, bw);
        int lineH = fontHeight(font) + 2;
        for (size_t r = 0; r < lines.size(); r++)
          drawText(c, font, bx, by + int(r) * lineH, k.text.data() + lines[r].start, lines[r].end - lines[r].start, ink,
                   bx, by, bw, bh);
        break;
      }
      case DlgKind::Edit:
        drawEdit(c, font, k, focused);
        break;
      case DlgKind::ListBox: {
        c.fill(bx, by, bw, bh, kLight);
        c.frame(bx, by, bw, bh, kShadow, kLight);
        ScrollBar bar;
        bool barred = listBar(k, &bar);
        int ew = bw - 4 - (barred ? kBarW : 0);
        for (int line = k.top, row = 0; line < int(k.entries.size()) && row < listRows(k); line++, row++) {
          int ly = by + 2 + row * kLineHeight;
          if (line == k.selection) c.fill(bx + 2, ly, ew, kLineHeight, kShadow);
          label(c, font, bx + 3, ly, ew - 2, kLineHeight, k.entries[size_t(line)], false, ink);
        }
        if (barred) drawScrollBar(c, bar);
        if (focused) c.dotted(bx + 1, by + 1, bw - 2 - (barred ? kBarW : 0), bh - 2);
        break;
      }
    }
  }
  // The open list lies over whatever is below it.
  if (open) drawComboList(c, font, x, *open);
}

Ctl* hit(Dialog& x, int px, int py) {
  for (Ctl& k : x.controls) {
    if (k.t.kind == DlgKind::GroupBox || k.t.kind == DlgKind::Picture) continue;
    int h = k.t.kind == DlgKind::ComboBox ? kComboHeight : k.height;
    if (px >= k.x && py >= k.y && px < k.x + k.width && py < k.y + h) return &k;
  }
  return nullptr;
}

// Moves the focus by Tab: to the next (or previous) control that takes it; an edit
// reached so has all its text selected.
Ctl* tabFrom(Dialog& x, Ctl* from, bool back) {
  int n = int(x.controls.size());
  if (n == 0) return from;
  int at = from ? int(from - x.controls.data()) : (back ? 0 : n - 1);
  for (int step = 1; step <= n; step++) {
    Ctl& k = x.controls[size_t(((at + (back ? -step : step)) % n + n) % n)];
    if (!isFocusable(k)) continue;
    if (k.t.kind == DlgKind::Radio && !k.checked) continue;
    if (k.t.kind == DlgKind::Edit) k.anchor = 0, k.caret = k.text.size();
    return &k;
  }
  return from;
}

void closeLists(Dialog& x) {
  for (Ctl& k : x.controls) k.dropped = false;
}
Ctl* openList(Dialog& x) {
  for (Ctl& k : x.controls)
    if (k.dropped) return &k;
  return nullptr;
}

// An up-down's lower arrow steps its buddy down (the upper one is a click).
void stepDown(Dialog& x, Ctl& k) {
  size_t i = size_t(&k - x.controls.data());
  if (i == 0 || !k.enabled) return;
  Ctl& buddy = x.controls[i - 1];
  long long v = std::clamp(std::strtoll(buddy.text.c_str(), nullptr, 10) - 1, (long long)k.low, (long long)k.high);
  setText(x, buddy, std::to_string(v));
}

void keyDown(Dialog& x, Ctl*& focus, const FontRef& font, const SDL_Keysym& ks) {
  SDL_Keycode sym = ks.sym;
  bool shift = (ks.mod & KMOD_SHIFT) != 0, alt = (ks.mod & KMOD_ALT) != 0;
  if (Ctl* list = openList(x)) {
    // The open list takes the keys: the arrows choose, Return takes, Esc closes.
    if (sym == SDLK_UP) moveHot(*list, -1);
    if (sym == SDLK_DOWN && !alt) moveHot(*list, 1);
    if (sym == SDLK_PAGEUP) moveHot(*list, -comboRows(*list));
    if (sym == SDLK_PAGEDOWN) moveHot(*list, comboRows(*list));
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_F4 || sym == SDLK_TAB || (sym == SDLK_DOWN && alt) ||
        (sym == SDLK_UP && alt)) {
      list->dropped = false;
      if (list->hot != list->selection) select(x, *list, list->hot);
    }
    if (sym == SDLK_ESCAPE) list->dropped = false;
    x.dirty = true;
    return;
  }
  if (focus && focus->enabled && focus->t.kind == DlgKind::Edit && editKey(x, *focus, font, ks)) return;
  if (sym == SDLK_TAB) {
    focus = tabFrom(x, focus, shift);
    if (focus && focus->t.kind == DlgKind::Edit) scrollToCaret(font, *focus);
  } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    if (focus && focus->t.kind == DlgKind::Button && focus->enabled)
      click(x, *focus);
    else
      command(x, defaultButton(x), BN_CLICKED);
  } else if (sym == SDLK_ESCAPE) {
    command(x, IDCANCEL_COMMAND, BN_CLICKED);
  } else if (focus && focus->enabled && focus->t.kind == DlgKind::ComboBox) {
    if (sym == SDLK_DOWN || sym == SDLK_F4) openCombo(*focus);
    if (sym == SDLK_UP && focus->selection > 0) select(x, *focus, focus->selection - 1);
  } else if (focus && focus->enabled && focus->t.kind == DlgKind::ListBox && !focus->entries.empty()) {
    int n = int(focus->entries.size()), shown = listRows(*focus);
    if (sym == SDLK_UP) focus->selection = std::max(0, focus->selection - 1);
    if (sym == SDLK_DOWN) focus->selection = std::min(n - 1, focus->selection + 1);
    if (focus->selection < focus->top) focus->top = std::max(0, focus->selection);
    if (focus->selection >= focus->top + shown) focus->top = focus->selection - shown + 1;
  } else if (sym == SDLK_SPACE && focus && focus->enabled) {
    if (focus->t.kind != DlgKind::Edit && focus->t.kind != DlgKind::ListBox) click(x, *focus);
  }
  x.dirty = true;
}

}  // namespace

void showReal(Dialog& x) {
  auto* win = static_cast<SDL_Window*>(x.window);
  x.visible ? SDL_ShowWindow(win) : SDL_HideWindow(win);
}

void raiseReal(Dialog& x) { SDL_RaiseWindow(static_cast<SDL_Window*>(x.window)); }

void runReal(Dialog& x) {
  if (!sdl::videoOpen()) {
    // No window system: the dialog takes Enter, as a headless one with no answer.
    command(x, defaultButton(x), BN_CLICKED);
    if (!x.ended) x.ended = true;
    return;
  }
  FontRef font = uiFont(x.t.font);
  BoxWindow bw;
  if (!openBoxWindow(bw, x.t.caption, x.clientWidth, x.clientHeight, false)) {
    command(x, defaultButton(x), BN_CLICKED);
    x.ended = true;
    return;
  }
  SDL_Window* win = bw.win;
  x.window = win;
  if (!x.visible) showReal(x);
  // The focus begins on the first edit, list or combo box that takes it.
  Ctl* focus = nullptr;
  for (Ctl& k : x.controls)
    if (!focus && k.enabled &&
        (k.t.kind == DlgKind::Edit || k.t.kind == DlgKind::ComboBox || k.t.kind == DlgKind::ListBox))
      focus = &k;
  if (focus && focus->t.kind == DlgKind::Edit) focus->anchor = 0, focus->caret = focus->text.size();
  Ctl* held = nullptr;      // the control a mouse press began on
  Ctl* selecting = nullptr;  // the edit a press is selecting in
  bool quit = false, gone = false;
  SDL_StartTextInput();
  while (!x.ended) {
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    int n = bw.scale;
    if (w != x.clientWidth * n || h != (x.clientHeight + bw.top) * n)
      SDL_SetWindowSize(win, x.clientWidth * n, (x.clientHeight + bw.top) * n);
    if (focus && !focus->enabled) focus = nullptr;
    if (x.dirty && x.visible) {
      paint(x);
      drawControls(x, font, focus, held);
      presentCanvas(bw, x.canvas, x.clientWidth, x.clientHeight);
      dialogrun::shown(x, true);
      // A scripted run's answer, once the dialog is on the screen.
      if (answerFromQueue(x)) {
        x.dirty = true;
        continue;
      }
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 50)) continue;
    if (!forWindow(e, bw.id)) {
      // Destroyed by another program: as if closed.
      if (sdl::destroyedOutside(e, win)) gone = true, command(x, IDCANCEL_COMMAND, BN_CLICKED);
      otherEvent(e, &quit);
      if (quit) command(x, IDCANCEL_COMMAND, BN_CLICKED);
      continue;
    }
    toClient(e, bw);
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) command(x, IDCANCEL_COMMAND, BN_CLICKED);
        keepShown(e, bw);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) closeLists(x);
        x.dirty = true;
        break;
      case SDL_KEYDOWN:
        keyDown(x, focus, font, e.key.keysym);
        break;
      case SDL_TEXTINPUT:
        if (!focus || !focus->enabled || focus->t.kind != DlgKind::Edit || openList(x)) break;
        replaceSelection(x, *focus, utf8ToCp932(e.text.text));
        scrollToCaret(font, *focus);
        x.dirty = true;
        break;
      case SDL_MOUSEWHEEL:
        if (Ctl* list = openList(x)) {
          int rows = comboRows(*list);
          list->listTop = std::clamp(list->listTop - e.wheel.y, 0, std::max(0, int(list->entries.size()) - rows));
        } else {
          for (Ctl& k : x.controls) {
            if (k.t.kind != DlgKind::ListBox) continue;
            int shown = listRows(k);
            k.top = std::clamp(k.top - e.wheel.y, 0, std::max(0, int(k.entries.size()) - shown));
          }
        }
        x.dirty = true;
        break;
      case SDL_MOUSEMOTION:
        if (Ctl* list = openList(x)) {
          int line = comboEntryAt(x, *list, e.motion.x, e.motion.y);
          if (line >= 0 && line != list->hot) list->hot = line, x.dirty = true;
        } else if (selecting && (e.motion.state & SDL_BUTTON_LMASK)) {
          selecting->caret = caretAtPoint(font, *selecting, e.motion.x, e.motion.y);
          scrollToCaret(font, *selecting);
          x.dirty = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT) break;
        x.dirty = true;
        if (Ctl* list = openList(x)) {
          // A press on the open list's scroll bar scrolls it, one on an entry takes it;
          // anywhere else it only closes the list.
          ScrollBar bar;
          if (comboBar(x, *list, &bar) && scrollPress(bar, e.button.x, e.button.y, &list->listTop)) break;
          int line = comboEntryAt(x, *list, e.button.x, e.button.y);
          list->dropped = false;
          if (line >= 0 && line != list->selection) select(x, *list, line);
          break;
        }
        Ctl* k = hit(x, e.button.x, e.button.y);
        if (!k || !k->enabled) break;
        if (isFocusable(*k)) focus = k;
        if (k->t.kind == DlgKind::ComboBox) {
          openCombo(*k);
        } else if (k->t.kind == DlgKind::ListBox) {
          ScrollBar bar;
          if (listBar(*k, &bar) && scrollPress(bar, e.button.x, e.button.y, &k->top)) break;
          int line = k->top + (e.button.y - k->y - 2) / kLineHeight;
          if (line >= 0 && line < int(k->entries.size())) {
            k->selection = line;
            if (e.button.clicks >= 2) doubleClick(x, *k, line);
          }
        } else if (k->t.kind == DlgKind::Edit) {
          k->caret = caretAtPoint(font, *k, e.button.x, e.button.y);
          if (!(SDL_GetModState() & KMOD_SHIFT)) k->anchor = k->caret;
          if (e.button.clicks >= 2) k->anchor = 0, k->caret = k->text.size();
          selecting = k;
        } else if (k->t.kind != DlgKind::Static) {
          held = k;
        }
        break;
      }
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        selecting = nullptr;
        if (held && hit(x, e.button.x, e.button.y) == held) {
          // A control is clicked when the press that began on it ends on it.
          Ctl* k = held;
          held = nullptr;
          if (k->t.kind == DlgKind::UpDown && e.button.y >= k->y + k->height / 2)
            stepDown(x, *k);
          else
            click(x, *k);
        }
        held = nullptr;
        x.dirty = true;
        break;
      default:
        break;
    }
  }
  SDL_StopTextInput();
  // The click that ended the dialog is let go over its window: a release that
  // finds the window gone is lost, and the system would take the next press for
  // the same button still held.
  for (int i = 0; i < 100 && (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK); i++) {
    SDL_Event e;
    SDL_WaitEventTimeout(&e, 20);
  }
  x.window = nullptr;
  sdl::endModal(win);
  if (gone) sdl::x11WindowGone(win);
  SDL_DestroyWindow(win);
  passQuit(quit);
}

void drawRealControls(Dialog& x, const Ctl* focus) {
  x.canvas.resize(size_t(x.clientWidth) * size_t(x.clientHeight) * 3, 0xC0);
  drawControls(x, uiFont(x.t.font), focus, nullptr);
}

}  // namespace dialogrun

}  // namespace plat
