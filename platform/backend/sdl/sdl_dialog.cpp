// Dialogs on the real backend: a window of the dialog's own, its controls drawn in
// the template's face over what the procedure painted, mouse and keyboard.
#include "platform/dialogrun.h"

#include <algorithm>

#if GP25_HAVE_SDL
#include <SDL.h>

#include "platform/backend/sdl/sdl_display.h"
#include "platform/font.h"
#include "platform/text.h"
#endif

namespace plat::dialogrun {

#if GP25_HAVE_SDL
namespace {

constexpr uint8_t kFace = 0xC0, kLight = 0xFF, kShadow = 0x80, kInk = 0x00, kGrey = 0x80;
constexpr int kLineHeight = 16;  // a list box's line

struct Canvas {
  std::vector<uint8_t>& rgb;
  int width, height;
  void dot(int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = p[1] = p[2] = v;
  }
  void fill(int x, int y, int w, int h, uint8_t v) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++) dot(i, j, v);
  }
  void frame(int x, int y, int w, int h, uint8_t topLeft, uint8_t bottomRight) {
    for (int i = x; i < x + w; i++) dot(i, y, topLeft), dot(i, y + h - 1, bottomRight);
    for (int j = y; j < y + h; j++) dot(x, j, topLeft), dot(x + w - 1, j, bottomRight);
  }
};

// Text through an 8-bit surface whose palette has the ink at index 1.
void text(Canvas& c, const FontRef& font, int x, int y, int w, int h, const std::string& s, bool centred,
          uint8_t ink) {
  if (!font || s.empty() || w <= 0 || h <= 0) return;
  // A scratch surface of the dialog's own: the display need not be open yet.
  auto surf = std::make_shared<Surface>();
  surf->width = w, surf->height = h, surf->bitsPerPixel = 8, surf->pitch = w;
  surf->pixels = std::make_shared<PixelBuffer>();
  surf->pixels->bytes.assign(size_t(w) * size_t(h), 0);
  PaletteEntry pal[256]{};
  pal[1] = PaletteEntry{255, 255, 255, 0};
  surf->palette = createPalette(pal);
  DeviceContext* dc = getDC(surf);
  dcSelectFont(*dc, font);
  dcSetTextColor(*dc, 0x00FFFFFF);
  int tw = 0, th = 0;
  textExtent(*dc, s.data(), s.size(), &tw, &th);
  int tx = centred ? (w - tw) / 2 : 0, ty = (h - th) / 2;
  textOut(*dc, tx, ty, s.data(), s.size());
  releaseDC(dc);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      if (surf->row(j)[i] == 1) c.dot(x + i, y + j, ink);
}

void drawControls(Dialog& x, const FontRef& font, const Ctl* focus) {
  Canvas c{x.canvas, x.clientWidth, x.clientHeight};
  for (const Ctl& k : x.controls) {
    uint8_t ink = k.enabled ? kInk : kGrey;
    int bx = k.x, by = k.y, bw = k.width, bh = k.height;
    switch (k.t.kind) {
      case DlgKind::Picture:
        break;
      case DlgKind::Button:
      case DlgKind::DefButton:
      case DlgKind::UpDown:
        c.fill(bx, by, bw, bh, kFace);
        c.frame(bx, by, bw, bh, kLight, kShadow);
        if (k.t.kind == DlgKind::DefButton) c.frame(bx - 1, by - 1, bw + 2, bh + 2, kInk, kInk);
        text(c, font, bx, by, bw, bh, k.text, true, ink);
        break;
      case DlgKind::GroupBox:
        c.frame(bx, by + 6, bw, bh - 6, kShadow, kLight);
        c.fill(bx + 6, by, std::min(bw - 12, int(k.t.text.size()) * 6 + 4), 12, kFace);
        text(c, font, bx + 8, by, bw - 16, 12, k.t.text, false, ink);
        break;
      case DlgKind::ComboBox: {
        c.fill(bx, by, bw, 20, kLight);
        c.frame(bx, by, bw, 20, kShadow, kLight);
        c.fill(bx + bw - 16, by + 2, 14, 16, kFace);
        for (int i = 0; i < 4; i++) c.fill(bx + bw - 13 + i, by + 8 + i, 8 - 2 * i, 1, ink);
        if (k.selection >= 0 && k.selection < int(k.entries.size()))
          text(c, font, bx + 3, by, bw - 20, 20, k.entries[size_t(k.selection)], false, ink);
        break;
      }
      case DlgKind::Radio:
      case DlgKind::CheckBox: {
        int my = by + (bh - 12) / 2;
        c.fill(bx, my, 12, 12, kLight);
        c.frame(bx, my, 12, 12, kShadow, kLight);
        if (k.checked) c.fill(bx + 3, my + 3, 6, 6, ink);
        text(c, font, bx + 16, by, bw - 16, bh, k.text, false, ink);
        break;
      }
      case DlgKind::Static:
      {
        // Long texts wrap: a line of the width's worth of characters at a time, words of
        // one-byte letters kept whole.
        int row = 0;
        for (const std::string& line : wrapCp932(k.text, size_t(std::max(1, bw / 6))))
          text(c, font, bx, by + 14 * row++, bw, 14, line, false, ink);
        break;
      }
      case DlgKind::Edit:
        c.fill(bx, by, bw, bh, k.enabled ? kLight : kFace);
        c.frame(bx, by, bw, bh, kShadow, kLight);
        if (k.t.flags & ES_MULTILINE) {
          // Line by line at its CR LF breaks.
          std::string all = k.text + (&k == focus ? "|" : "");
          size_t at = 0;
          for (int row = 0; at <= all.size() && (row + 1) * 14 <= bh; row++) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            text(c, font, bx + 3, by + row * 14, bw - 6, 14, all.substr(at, end - at), false, ink);
            at = end + 2;
          }
          break;
        }
        text(c, font, bx + 3, by, bw - 6, bh, k.text + (&k == focus ? "|" : ""), false, ink);
        break;
      case DlgKind::ListBox: {
        c.fill(bx, by, bw, bh, kLight);
        c.frame(bx, by, bw, bh, kShadow, kLight);
        for (int line = k.top, row = 0; line < int(k.entries.size()) && (row + 1) * kLineHeight <= bh - 4;
             line++, row++) {
          int ly = by + 2 + row * kLineHeight;
          if (line == k.selection) c.fill(bx + 2, ly, bw - 4, kLineHeight, kShadow);
          text(c, font, bx + 3, ly, bw - 6, kLineHeight, k.entries[size_t(line)], false, ink);
        }
        break;
      }
    }
  }
}

Ctl* hit(Dialog& x, int px, int py) {
  for (Ctl& k : x.controls) {
    if (k.t.kind == DlgKind::GroupBox || k.t.kind == DlgKind::Picture) continue;
    int h = k.t.kind == DlgKind::ComboBox ? 20 : k.height;
    if (px >= k.x && py >= k.y && px < k.x + k.width && py < k.y + h) return &k;
  }
  return nullptr;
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
  FontRef font = createFont(FontDesc{12, 0, 400, false, 0x80, 0, x.t.font});
  SDL_Window* win = SDL_CreateWindow(cp932ToUtf8(x.t.caption).c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, x.clientWidth, x.clientHeight, SDL_WINDOW_HIDDEN);
  if (!win) {
    command(x, defaultButton(x), BN_CLICKED);
    x.ended = true;
    return;
  }
  uint32_t winId = SDL_GetWindowID(win);
  x.window = win;
  showReal(x);
  SDL_RaiseWindow(win);
  Ctl* focus = nullptr;  // the edit that takes typed text
  for (Ctl& k : x.controls)
    if (!focus && k.t.kind == DlgKind::Edit && k.enabled) focus = &k;
  SDL_StartTextInput();
  while (!x.ended) {
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    if (w != x.clientWidth || h != x.clientHeight) SDL_SetWindowSize(win, x.clientWidth, x.clientHeight);
    if (x.dirty && x.visible) {
      paint(x);
      drawControls(x, font, focus);
      SDL_Surface* s = SDL_GetWindowSurface(win);
      if (s && SDL_LockSurface(s) == 0) {
        SDL_PixelFormat* f = s->format;
        for (int j = 0; j < std::min(s->h, x.clientHeight); j++) {
          auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + j * s->pitch);
          for (int i = 0; i < std::min(s->w, x.clientWidth); i++) {
            const uint8_t* p = &x.canvas[(size_t(j) * size_t(x.clientWidth) + size_t(i)) * 3];
            row[i] = SDL_MapRGB(f, p[0], p[1], p[2]);
          }
        }
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(win);
      }
      dialogrun::shown(x, true);
      // A scripted run's answer, once the dialog is on the screen.
      if (answerFromQueue(x)) {
        x.dirty = true;
        continue;
      }
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 50)) continue;
    switch (e.type) {
      case SDL_QUIT:
        command(x, IDCANCEL_COMMAND, BN_CLICKED);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != winId) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) command(x, IDCANCEL_COMMAND, BN_CLICKED);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) x.dirty = true;
        break;
      case SDL_KEYDOWN:
        if (e.key.windowID != winId) break;
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
          // A multi-line edit takes Enter as a line break.
          if (focus && focus->enabled && (focus->t.flags & ES_MULTILINE))
            setText(x, *focus, focus->text + "\r\n");
          else
            command(x, defaultButton(x), BN_CLICKED);
        }
        if (e.key.keysym.sym == SDLK_ESCAPE) command(x, IDCANCEL_COMMAND, BN_CLICKED);
        if (e.key.keysym.sym == SDLK_BACKSPACE && focus && !focus->text.empty()) {
          // Back over one character, both bytes of a two-byte one.
          size_t last = 0;
          for (size_t i = 0; i < focus->text.size(); i += isLeadByte(uint8_t(focus->text[i])) ? 2 : 1) last = i;
          if (last > 0 && focus->text.compare(last - 1, 2, "\r\n") == 0) last--;
          setText(x, *focus, focus->text.substr(0, last));
        }
        x.dirty = true;
        break;
      case SDL_TEXTINPUT:
        if (e.text.windowID != winId || !focus || !focus->enabled) break;
        setText(x, *focus, focus->text + utf8ToCp932(e.text.text));
        x.dirty = true;
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.windowID != winId) break;
        for (Ctl& k : x.controls) {
          if (k.t.kind != DlgKind::ListBox) continue;
          int shown = std::max(1, (k.height - 4) / kLineHeight);
          k.top = std::clamp(k.top - e.wheel.y, 0, std::max(0, int(k.entries.size()) - shown));
        }
        x.dirty = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != winId || e.button.button != SDL_BUTTON_LEFT) break;
        if (Ctl* k = hit(x, e.button.x, e.button.y)) {
          // The drop-down list steps to its next entry on each click.
          if (k->t.kind == DlgKind::ComboBox && !k->entries.empty()) {
            select(x, *k, (k->selection + 1) % int(k->entries.size()));
          } else if (k->t.kind == DlgKind::ListBox) {
            int line = k->top + (e.button.y - k->y - 2) / kLineHeight;
            if (line >= 0 && line < int(k->entries.size())) {
              k->selection = line;
              if (e.button.clicks >= 2) doubleClick(x, *k, line);
            }
          } else if (k->t.kind == DlgKind::Edit) {
            focus = k;
          } else if (k->t.kind != DlgKind::Static) {
            click(x, *k);
          }
        }
        x.dirty = true;
        break;
      default:
        break;
    }
  }
  SDL_StopTextInput();
  x.window = nullptr;
  SDL_DestroyWindow(win);
}

#else

void showReal(Dialog&) {}
void raiseReal(Dialog&) {}

void runReal(Dialog& x) {
  command(x, defaultButton(x), BN_CLICKED);
  x.ended = true;
}

#endif

}  // namespace plat::dialogrun
