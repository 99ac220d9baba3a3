#include "tools/discs/menudisc.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "menu/mnupage.h"
#include "menu/ttl.h"
#include "platform/font.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/writers/aviwriter.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {

std::vector<MenuDiscImage> buildImages() {
  std::vector<MenuDiscImage> v = {
      {"wall.gcs", 640, 480, 160},     {"bt_game1.gcs", 640, 480, 80}, {"bt_game2.gcs", 640, 480, 80},
      {"bt_sys1.gcs", 288, 384, 10},   {"bt_sys2.gcs", 384, 192, 10},  {"icon.gcs", 224, 32, 11},
      {"hp_sys1.gcs", 448, 464, 5},    {"hp_sys2.gcs", 256, 352, 5},   {"hp_icon.gcs", 480, 304, 5},
      {"bt_avi1.gcs", 160, 240, 80},   {"bt_avi2.gcs", 160, 240, 80},  {"bt_sys3.gcs", 256, 256, 10},
      {"movie.gcs", 640, 480, 160},    {"hp_sys3.gcs", 208, 400, 5},
  };
  TTLinitTables();
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
    if (t->iconImage) v.push_back({t->iconImage, 64, 64, 80});
  for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++)
    v.push_back({m->stillImage, 288, 216, 80});
  return v;
}

int imageNumber(const std::string& name) {
  const auto& v = MENUdiscImages();
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].name == name) return int(i);
  return -1;
}

bool put(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (plat::writeHostFile(path, std::string(bytes.begin(), bytes.end()))) return true;
  if (error) *error = "cannot write " + path;
  return false;
}
bool putText(const std::string& path, const std::string& text, std::string* error) {
  return put(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// ---- Text on the pictures ----

enum class Look {
  Plain,     // white text, no frame (a whole picture or a page's caption)
  Button,    // white text in a black frame
  Pressed,   // the same a pixel down and right, in a frame of two pixels
  Disabled,  // black text in a black frame
  Hole,      // no text: the rectangle in the colour index `size`, the page's colour key
};
struct Label {
  int x, y, w, h;
  std::string text;  // code page 932
  int size;          // the font's cell height
  Look look;
  int pad = 2;       // the room kept free inside the frame on either side
  int lineMin = 0;   // the smallest font that keeps it on one line (0: two thirds of size)
};

// Fonts of "ＭＳ ゴシック" by cell height, made for one picture run: the tests switch
// between fake and real fonts, so none is kept beyond it.
class Fonts {
 public:
  const plat::Font* of(int size) {
    plat::FontRef& f = fonts_[size];
    if (!f) {
      plat::FontDesc d;
      d.height = size;
      d.face = "ＭＳ ゴシック";
      f = plat::createFont(d);
    }
    return f.get();
  }

 private:
  std::map<int, plat::FontRef> fonts_;
};

struct Ink {
  IndexedImage* img;
  int x0, y0, x1, y1;  // the clip
  uint8_t index;
  int minX, maxX;      // measured when img is null
};
void inkPixel(void* target, int x, int y) {
  Ink& k = *static_cast<Ink*>(target);
  if (!k.img) {
    k.minX = std::min(k.minX, x);
    k.maxX = std::max(k.maxX, x);
    return;
  }
  if (x < k.x0 || x >= k.x1 || y < k.y0 || y >= k.y1) return;
  k.img->pixels[size_t(y) * size_t(k.img->width) + size_t(x)] = k.index;
}

// The text in lines that fit the width: broken after a blank where one falls inside
// the line, never inside a double-byte character.
std::vector<std::string> wrap(const plat::Font& font, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') at++;
    if (at >= text.size()) break;
    size_t n = size_t(plat::textFitBytes(font, text.data() + at, text.size() - at, width));
    size_t end = at;  // the last character boundary within n bytes
    for (size_t i = at; i < at + n;) {
      size_t len = plat::isLeadByte((unsigned char)text[i]) && i + 1 < text.size() ? 2 : 1;
      if (i + len > at + n) break;
      i += len;
      end = i;
    }
    if (end == at) end = at + (plat::isLeadByte((unsigned char)text[at]) && at + 1 < text.size() ? 2 : 1);
    if (end < text.size()) {
      size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

void fillRect(IndexedImage& img, int x, int y, int w, int h, uint8_t index) {
  for (int r = std::max(0, y); r < std::min(img.height, y + h); r++)
    for (int c = std::max(0, x); c < std::min(img.width, x + w); c++)
      img.pixels[size_t(r) * size_t(img.width) + size_t(c)] = index;
}

void frame(IndexedImage& img, const Label& l, int thickness) {
  for (int t = 0; t < thickness; t++) {
    fillRect(img, l.x + t, l.y + t, l.w - 2 * t, 1, kMenuDiscShade);
    fillRect(img, l.x + t, l.y + l.h - 1 - t, l.w - 2 * t, 1, kMenuDiscShade);
    fillRect(img, l.x + t, l.y + t, 1, l.h - 2 * t, kMenuDiscShade);
    fillRect(img, l.x + l.w - 1 - t, l.y + t, 1, l.h - 2 * t, kMenuDiscShade);
  }
}

// Draws a label: its frame, then its text centred line by line: on one line in a
// font up to a third smaller (or down to its lineMin), else wrapped, smaller while too
// tall.
void drawLabel(IndexedImage& img, Fonts& fonts, const Label& l) {
  if (l.look == Look::Hole) return fillRect(img, l.x, l.y, l.w, l.h, uint8_t(l.size));
  if (l.look != Look::Plain) frame(img, l, l.look == Look::Pressed ? 2 : 1);
  int size = l.size;
  const plat::Font* font = nullptr;
  std::vector<std::string> lines;
  for (int s = l.size; s >= std::max(10, l.lineMin ? l.lineMin : l.size * 2 / 3) && lines.size() != 1; s -= 2) {
    font = fonts.of(s);
    if (!font) return;
    lines = wrap(*font, l.text, l.w - 2 * l.pad);
    size = s;
  }
  if (lines.size() != 1) size = l.size;
  for (; lines.size() != 1;) {
    font = fonts.of(size);
    if (!font) return;
    lines = wrap(*font, l.text, l.w - 2 * l.pad);
    if (int(lines.size()) * size <= l.h - 2 || size <= 10) break;
    size -= 2;
  }
  int shift = l.look == Look::Pressed ? 1 : 0;
  int y = l.y + (l.h - int(lines.size()) * size) / 2 + shift;
  for (const std::string& line : lines) {
    Ink measure{nullptr, 0, 0, 0, 0, 0, 1 << 30, -(1 << 30)};
    plat::textPixels(*font, 0, 0, line.data(), line.size(), inkPixel, &measure);
    int width = measure.maxX >= measure.minX ? measure.maxX - measure.minX + 1 : 0;
    int x = l.x + (l.w - width) / 2 - measure.minX + shift;
    Ink ink{&img, std::max(0, l.x + 1), std::max(0, l.y + 1), std::min(img.width, l.x + l.w - 1),
            std::min(img.height, l.y + l.h - 1), uint8_t(l.look == Look::Disabled ? kMenuDiscShade : kMenuDiscInk), 0, 0};
    plat::textPixels(*font, x, y, line.data(), line.size(), inkPixel, &ink);
    y += size;
  }
}

// ---- What each picture says ----

struct Rect {
  int x, y, w, h;
};
// The hint pictures' cells, as the pages cut them.
const Rect kHintCells[][8] = {
    {{0, 0, 224, 64}, {0, 64, 224, 80}, {0, 144, 224, 64}, {0, 208, 224, 64}, {0, 272, 224, 64}, {0, 336, 224, 64},
     {224, 0, 224, 64}, {0, 400, 224, 64}},
    {{0, 0, 256, 48}, {0, 48, 256, 64}, {0, 112, 256, 64}, {0, 176, 256, 64}, {0, 240, 256, 64}, {0, 304, 256, 48}},
    {{0, 0, 208, 64}, {0, 64, 240, 80}, {0, 144, 240, 80}, {240, 144, 240, 80}, {240, 0, 240, 80}, {0, 224, 208, 64},
     {240, 80, 192, 64}},
    {{0, 0, 176, 64}, {0, 64, 144, 64}, {0, 128, 180, 64}, {0, 192, 144, 64}, {0, 320, 208, 80}, {0, 256, 208, 64}},
};
const char* const kSystemNames[8] = {"DirectX設定", "一括セットアップ", "入力設定",   "動作チェック",
                                     "終了",        "タイトル画面",     "ムービー", "ホームページ"};
const char* const kSystemHints[8] = {
    "DirectXをセットアップします", "ゲームをまとめてインストール・アンインストールします",
    "マウス・キーボード・ジョイパッドを設定します", "このパソコンでの動作をチェックします",
    "メニューを終了します", "タイトル画面に戻ります", "ムービーを見ます", "ホームページを開きます"};
const char* const kDetailNames[6] = {"プレイ", "インストール", "アンインストール", "セーブ領域作成", "セーブデータ", "戻る"};
const char* const kDetailHints[6] = {
    "ゲームを始めます", "ゲームをハードディスクにインストールします", "ゲームをアンインストールします",
    "セーブデータを保存する領域を作ります", "セーブデータの初期化・退避・復元・移動をします", "トップページに戻ります"};
const char* const kZoneNames[7] = {"CD", "導入済", "HD保存", "外部", "外保存", "不可", "保存無"};
const char* const kZoneHints[7] = {"CDから起動できます", "インストールされています",
                                   "セーブ領域はハードディスクにあります", "ハードディスク以外にインストールされています",
                                   "セーブ領域はハードディスク以外にあります", "インストールできません",
                                   "セーブ領域を使いません"};
const char* const kPlayerNames[6] = {"巻戻し", "再生", "一時停止", "停止", "一覧へ", "トップへ"};
const char* const kPlayerHints[6] = {"最初に戻します", "再生します", "一時停止します", "停止します",
                                     "ムービーの一覧に戻ります", "トップページに戻ります"};

// A grid of cells, three a button (normal, pressed, disabled), the last button's
// one cell alone.
void buttonCells(std::vector<Label>& out, int width, int cellW, int cellH, const char* const* names, int buttons,
                 int size) {
  int perRow = width / cellW;
  for (int c = 0; c < 3 * buttons - 2; c++) {
    Look look = c % 3 == 0 ? Look::Button : c % 3 == 1 ? Look::Pressed : Look::Disabled;
    out.push_back({c % perRow * cellW, c / perRow * cellH, cellW, cellH, names[c / 3], size, look});
  }
}
// The hints of a page's list: a balloon each in its cell, but where the cell lies over
// its own button (as the hint is placed on the page) the cell is the page's colour key
// and the balloon ends short of it, so the button stays in sight.
void hints(std::vector<Label>& out, int table, uint32_t list, uint8_t key, const char* const* texts, int count) {
  int buttons = 0, bw = 0, bh = 0;
  const MnuPlace* places = MNUbuttonPlaces(list, &buttons, &bw, &bh);
  for (int i = 0; i < count; i++) {
    Rect r = kHintCells[table][i];
    if (places && i < buttons) {
      const MnuPlace& p = places[i];
      int left = p.x - p.hintX, top = p.y - p.hintY;  // the button in the cell's coordinates
      bool meets = left < r.w && left + bw > 0 && top < r.h && top + bh > 0;
      if (meets) {
        // Cut off the side the button comes in from, keeping the larger balloon.
        int keepW = left > 0 ? left : 0, keepH = top > 0 ? top : 0;
        if (keepW * r.h >= keepH * r.w) {
          out.push_back({r.x + keepW, r.y, r.w - keepW, r.h, "", key, Look::Hole});
          r.w = keepW;
        } else {
          out.push_back({r.x, r.y + keepH, r.w, r.h - keepH, "", key, Look::Hole});
          r.h = keepH;
        }
      }
    }
    // A balloon's words keep clear of its frame, and rather take two lines than a
    // small font.
    out.push_back({r.x, r.y, r.w, r.h, texts[i], 16, Look::Button, 10, 14});
  }
}

std::vector<Label> labelsOf(const MenuDiscImage& image) {
  std::vector<Label> v;
  const std::string& n = image.name;
  TTLinitTables();
  if (n == "wall.gcs") {
    v.push_back({24, 16, 480, 48, "Gramport Vol.25", 40, Look::Plain});
    v.push_back({24, 64, 480, 32, "サンプルディスク", 24, Look::Plain});
  } else if (n == "bt_game1.gcs" || n == "bt_game2.gcs") {
    for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
      v.push_back({t->buttonRect.x, t->buttonRect.y, t->buttonRect.width, t->buttonRect.height, t->title, 16,
                   n == "bt_game1.gcs" ? Look::Button : Look::Pressed});
  } else if (n == "bt_avi1.gcs" || n == "bt_avi2.gcs") {
    for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++)
      v.push_back({m->buttonRect.x, m->buttonRect.y, m->buttonRect.width, m->buttonRect.height, m->title, 16,
                   n == "bt_avi1.gcs" ? Look::Button : Look::Pressed});
  } else if (n == "bt_sys1.gcs") {
    for (int i = 0; i < 8; i++)
      for (int k = 0; k < 2; k++) v.push_back({96 * k, 48 * i, 96, 48, kSystemNames[i], 16, k ? Look::Pressed : Look::Button});
  } else if (n == "bt_sys2.gcs") {
    buttonCells(v, 384, 96, 48, kDetailNames, 6, 16);
  } else if (n == "bt_sys3.gcs") {
    buttonCells(v, 256, 64, 64, kPlayerNames, 6, 14);
  } else if (n == "icon.gcs") {
    for (int i = 0; i < 7; i++) v.push_back({32 * i, 0, 32, 32, kZoneNames[i], 10, Look::Button});
  } else if (n == "hp_sys1.gcs") {
    hints(v, 0, MNU_LIST_SYSTEM, 0, kSystemHints, 8);
  } else if (n == "hp_sys2.gcs") {
    hints(v, 1, MNU_LIST_DETAIL, 0, kDetailHints, 6);
  } else if (n == "hp_icon.gcs") {
    hints(v, 2, MNU_LIST_ZONES, 0, kZoneHints, 7);
  } else if (n == "hp_sys3.gcs") {
    hints(v, 3, MNU_LIST_PLAYER, 1, kPlayerHints, 6);
  } else if (n == "movie.gcs") {
    v.push_back({176, 16, 288, 48, "ムービー", 32, Look::Plain});
    v.push_back({176, 81, 289, 217, "左のボタンでムービーを選んでください", 16, Look::Button});
  } else {
    for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
      if (t->iconImage && n == t->iconImage) v.push_back({0, 0, image.width, image.height, t->title, 12, Look::Plain});
    for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++)
      if (n == m->stillImage) v.push_back({0, 0, image.width, image.height, m->title, 32, Look::Plain});
  }
  return v;
}

std::vector<uint8_t> gcsOf(const IndexedImage& img) {
  std::vector<uint8_t> gmp = GMPwrite(img, 8);
  return GCSencode(gmp.data(), gmp.size());
}

// ---- The progress window's pictures (the sample disc) ----

// A picture of one background index with its colour table and labels.
std::vector<uint8_t> progressPicture(int width, int height, uint8_t background, const std::vector<uint32_t>& colors,
                                     const std::vector<Label>& labels) {
  IndexedImage img;
  img.width = width;
  img.height = height;
  img.pixels.assign(size_t(width) * size_t(height), background);
  img.paletteRgb.assign(256 * 3, 0);
  for (size_t i = 0; i < colors.size(); i++)
    for (int c = 0; c < 3; c++) img.paletteRgb[i * 3 + size_t(c)] = uint8_t(colors[i] >> (16 - 8 * c));
  for (int c = 0; c < 3; c++) img.paletteRgb[size_t(kMenuDiscInk) * 3 + size_t(c)] = 255;
  Fonts fonts;
  for (const Label& l : labels) drawLabel(img, fonts, l);
  return gcsOf(img);
}

bool writeProgressPictures(const std::string& menu, std::string* error) {
  // Background (index 1), the digits and texts on a transparent index 0, the bar, and
  // the figure's 20 cells of 128x120, each with its number.
  std::vector<Label> font;
  for (int d = 0; d < 10; d++) font.push_back({16 * d, 0, 15, 16, std::to_string(d), 16, Look::Plain});
  font.push_back({0, 32, 160, 32, "コピーしています", 16, Look::Plain});
  font.push_back({0, 112, 48, 16, "残り", 16, Look::Plain});
  font.push_back({112, 112, 16, 16, "%", 16, Look::Plain});
  font.push_back({0, 64, 160, 48, "完了しました クリックしてください", 16, Look::Plain});
  std::vector<Label> figure;
  for (int c = 0; c < 20; c++) figure.push_back({c % 4 * 128 + 16, c / 4 * 120 + 12, 96, 96, std::to_string(c), 40, Look::Button});
  // The background's title stands between the figure (96, 50, 128 x 120) and the bar
  // (y 188), clear of the finished message (60, 5, 160 x 48).
  return put(menu + "/instbg.gcs",
             progressPicture(320, 240, 1, {0, 0x203060}, {{0, 171, 320, 17, "Gramport Vol.25 インストーラー", 14, Look::Plain}}),
             error) &&
         put(menu + "/instfont.gcs", progressPicture(160, 128, 0, {0}, font), error) &&
         put(menu + "/mater.gcs", progressPicture(320, 4, 1, {0, 0xF0A020}, {}), error) &&
         put(menu + "/instcha.gcs", progressPicture(512, 600, 1, {0, 0x40A040}, figure), error);
}

// ---- Sound ----

// A click: a square wave of the pitch's half period falling to silence.
WlkEntry click(int samples, int halfPeriod) {
  WlkEntry e;
  e.rate = 22050;
  for (int i = 0; i < samples; i++) {
    int level = 100 * (samples - i) / samples;
    e.data.push_back(uint8_t(i / halfPeriod % 2 ? 128 + level : 128 - level));
  }
  return e;
}

// Song 0: sixteen eighth notes on the piano, looping.
std::vector<uint8_t> menuSong() {
  static const uint8_t kNotes[16] = {60, 64, 67, 72, 67, 64, 60, 62, 65, 69, 72, 69, 65, 62, 59, 55};
  std::vector<uint8_t> t = {0x00, 0xC0, 0x00};
  for (uint8_t note : kNotes) {
    t.insert(t.end(), {0x00, 0x90, note, 0x50});
    SMFvarLen(t, 48);
    t.insert(t.end(), {0x80, note, 0x00});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return SMFbuild(0, 96, {t});
}

// The sample movies' tune: 8-bit mono at 11025 Hz, a tone a second.
AviSound movieSound(int seconds, int movie) {
  AviSound s;
  s.channels = 1;
  s.rate = 11025;
  s.bits = 8;
  for (int i = 0; i < seconds * 11025; i++) {
    double hz = 220.0 * (1 + movie) * (1 + i / 11025);
    s.pcm.push_back(uint8_t(128 + 60 * std::sin(i * hz * 6.283185307 / 11025)));
  }
  return s;
}

// ---- Pages ----

std::string page(const std::string& title, const std::string& body) {
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n<title>" +
         title + "</title>\r\n</head>\r\n<body>\r\n<h1>" + title + "</h1>\r\n" + body + "</body>\r\n</html>\r\n";
}

}  // namespace

const std::vector<MenuDiscImage>& MENUdiscImages() {
  static const std::vector<MenuDiscImage> images = buildImages();
  return images;
}

void MENUdiscColor(const std::string& image, int entry, uint8_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = entry == kMenuDiscInk ? 255 : 0;
  int k = imageNumber(image);
  if (k < 0) return;
  int count = MENUdiscImages()[size_t(k)].count;
  const int marked[] = {0, 2, count - 1, count};
  for (int j = 0; j < 4; j++)
    if (entry == marked[j]) {
      // Distinct for every image and entry, never black or white.
      rgb[0] = uint8_t(10 + k * 7);
      rgb[1] = uint8_t(30 + j * 60);
      rgb[2] = uint8_t(100 + (k & 1) * 50);
      return;
    }
}

namespace {
std::vector<uint8_t> picture(const MenuDiscImage& image, Fonts& fonts) {
  IndexedImage img;
  img.width = image.width;
  img.height = image.height;
  img.pixels.assign(size_t(image.width) * size_t(image.height), 2);
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    MENUdiscColor(image.name, i, rgb);
    img.paletteRgb.insert(img.paletteRgb.end(), rgb, rgb + 3);
  }
  for (const Label& l : labelsOf(image)) drawLabel(img, fonts, l);
  return gcsOf(img);
}
}  // namespace

std::vector<uint8_t> MENUdiscPicture(const MenuDiscImage& image) {
  Fonts fonts;
  return picture(image, fonts);
}

bool MENUwriteDisc(const std::string& hostDir, std::string* error, const MenuDiscOptions& options) {
  std::string menu = hostDir + "/gpmenu";
  Fonts fonts;
  for (const MenuDiscImage& i : MENUdiscImages())
    if (!put(menu + "/" + i.name, picture(i, fonts), error)) return false;
  std::vector<uint8_t> bytes = {'M', 'Z'};
  if (!put(menu + "/GPmenu.wlk", WLKbuild(WlkLayout::V0200, {click(1100, 12), click(2200, 20)}), error) ||
      !put(menu + "/GPmenu.mlk", MLKbuild({{1, menuSong()}}), error) || !put(menu + "/Gpschk.exe", bytes, error) ||
      !put(menu + "/activex/jawint.exe", bytes, error) || !put(menu + "/activex/wintdist.exe", bytes, error))
    return false;
  TTLinitTables();
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++) {
    if (!t->cdFolder || !t->program) continue;
    std::string path = hostDir + "/" + t->cdFolder + "/" + t->program;
    bool ok = options.sample && (t->titleFlags & TITLE_HTML)
                  ? putText(path, page(t->title, "<p><a href=\"../html/index.htm\">Gramport Vol.25</a></p>\r\n"), error)
                  : put(path, bytes, error);
    if (!ok) return false;
  }
  int movie = 0;
  for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++, movie++) {
    std::vector<uint8_t> avi =
        options.sample ? AVIbuild(kMenuSampleMovieWidth, kMenuSampleMovieHeight, kMenuSampleMovieFrames, kMenuMovieFps,
                                  movieSound(kMenuSampleMovieFrames / kMenuMovieFps, movie))
                       : AVIbuild(8, 6, kMenuMovieFrames, kMenuMovieFps, {});
    if (!put(hostDir + "/" + m->folder + "/" + m->file, avi, error)) return false;
  }
  if (!options.sample) {
    std::vector<uint8_t> p = {'<', 'p', '>', '\n'};
    return put(hostDir + "/html/index.htm", p, error) && put(hostDir + "/intro/index.htm", p, error);
  }
  std::string links;
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
    if (t->cdFolder && (t->titleFlags & TITLE_HTML))
      links += "<p><a href=\"../" + std::string(t->cdFolder) + "/" + t->program + "\">" + t->title + "</a></p>\r\n";
  links += "<p><a href=\"../intro/index.htm\">HTMLゲームの遊び方</a></p>\r\n";
  if (!putText(hostDir + "/html/index.htm", page("Gramport Vol.25", links), error) ||
      !putText(hostDir + "/intro/index.htm",
               page("HTMLゲームの遊び方", "<p>ページのゲームは、ブラウザで開いて遊びます。</p>\r\n"), error))
    return false;
  // The installer's files: the uninstaller it copies (our gpuninst runs for it), the
  // progress window's pictures, and what the ActiveMovie and DirectX offers start.
  return put(menu + "/gpuninst.exe", bytes, error) && writeProgressPictures(menu, error) &&
         put(menu + "/amovie/amovie.exe", bytes, error) && put(menu + "/amovie/Jaamovie.exe", bytes, error) &&
         put(menu + "/amovie/Koamovie.exe", bytes, error) && put(menu + "/directx/dxsetup.exe", bytes, error);
}
