/*
 * Keeps the saver's settings in an INI file, edits them in a dialog, and paints and moves the
 * message panel. The settings must be in svrSettings before SVRspawnPanel, which paints picture
 * and text into svrPanel once; the ticks after that change only the position. Wrapped lines are
 * kept as offsets into the message text, so a changed text needs SVRresetPanelText before the
 * panel is painted again. The dialog works on its own copies of the messages and stores them on OK
 * or update, while a font choice is stored at once.
 */
#include "saver/svrpanel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/font.h"
#include "platform/fontdlg.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "saver/svrtask.h"
#include "saver/svrart.h"

const char* const kSvrIni = "FRNQUO.INI";
const char* const kSvrSection = "スクリーンセーバーの設定";
const char* const kSvrDefaultMessages[5] = {
    "Gramport 26号は　　3月6日発売予定だぜ!　　絶対買ってくれよな!!",
    "オレの冒険は　　　　　まだまだ続くぜ!!",
    "今、メシを食ってるんだちょっと待っててくれよ",
    "たまには休むとするかぁ",
    "いつものところで　　　待ってるぜ!!",
};

// Each line is an offset and a byte length within svrSettings.text, not a copy, so it goes stale
// when that text changes.
SvrLine svrLines[kSvrLines];

namespace {

// In pixels. Text starts at x 96, so a full line ends at 464, inside the 472 of the panel.
constexpr int kWrapWidth = 368;
// The face name takes the key number after the numeric fields 0 to 12.
constexpr int kFaceField = 13;
bool gWrapped = false;
const uint16_t kPanelRects[2] = {0, 1};  // the picture, the mask

// Dialog controls.
enum {
  IDC_COUNT = 1035, IDC_UPDOWN = 1037, IDC_FONT = 1025, IDC_RADIO0 = 1048, IDC_TEXT = 1024, IDC_SWITCH = 1040,
  IDC_OK = 1, IDC_CANCEL = 2, IDC_UPDATE = 1041,
};
// The dialog's own copies.
char gBuffers[5][260];
// Comes from the file unchecked, so it may lie outside 0 to 4; test it before using it as an
// index.
int32_t gDlgNumber = 0;
int32_t gDlgSwitch = 1;

int32_t readInt(const char* key, int32_t def) {
  return int32_t(plat::getPrivateProfileInt(kSvrSection, key, def, kSvrIni));
}

void writeText(const char* key, const std::string& value) {
  plat::writePrivateProfileString(kSvrSection, key, value, kSvrIni);
}

std::string form(const char* format, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

std::string decimal(int32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%ld", long(v));
  return b;
}

// A line break typed into a message (CR LF, as the edit keeps it) would end the INI
// file's line and lose the rest of the message: each is stored as one vertical-tab
// byte, which a message stored without breaks never holds, and read back as CR LF.
constexpr char kStoredBreak = '\x0B';

// The caller's buffer must hold 260 bytes. A message missing from the file gives the built-in one
// of the same number.
void readMessage(int n, char* out) {
  char stored[260];
  plat::getPrivateProfileString(kSvrSection, SVRkeyMessage(n), kSvrDefaultMessages[n], stored, sizeof stored, kSvrIni);
  size_t o = 0;
  for (size_t i = 0; stored[i]; i++) {
    bool brk = stored[i] == kStoredBreak;
    // A break grows from one byte to two, so the text can outgrow what was stored. With 258 bytes
    // written a plain byte still fits but a break does not, and reading stops there rather than
    // leave half a break.
    if (o + (brk ? 2 : 1) > 259) break;
    if (brk) out[o++] = '\r';
    out[o++] = brk ? '\n' : stored[i];
  }
  out[o] = '\0';
}

void writeMessage(int n, const char* text) {
  std::string stored;
  for (size_t i = 0; text[i]; i++) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair counts once, so "A", CR LF, "B" is stored as three bytes. A CR or LF alone
      // gets the same mark and comes back as CR LF.
      if (text[i] == '\r' && text[i + 1] == '\n') i++;
      stored += kStoredBreak;
    } else {
      stored += text[i];
    }
  }
  writeText(SVRkeyMessage(n), stored);
}

// The bytes of the line break at text: CR LF, or a CR or LF alone.
size_t breakLength(const char* text, size_t n) { return n >= 2 && text[0] == '\r' && text[1] == '\n' ? 2 : 1; }

int32_t clampCount(int32_t n) { return n > 16 ? 16 : n < 0 ? 0 : n; }

// Fields 2, 3, 6, 7, 9, 10 and 11 are kept in the file but play no part in the font made here.
plat::FontDesc fontOf(const SvrSettings& s) {
  plat::FontDesc d;
  d.height = s.fontFields[0];
  d.width = s.fontFields[1];
  d.weight = s.fontFields[4];
  d.italic = s.fontFields[5] != 0;
  d.charset = uint8_t(s.fontFields[8]);
  d.pitchAndFamily = uint8_t(s.fontFields[12]);
  d.face = s.face;
  return d;
}

// One pixel on, turning back at 0 and at the far side.
void bounce(int32_t& pos, int32_t& step, int32_t far) {
  // The far side must be above 0, or both turns would apply in one call and cancel out;
  // SVRpanelTick removes the panel before that can happen. With a far side of 328, 327 steps to
  // 328, the step becomes -1, and the next call gives 327.
  pos += step;
  if (pos <= 0) {
    pos = 0;
    step = -step;
  }
  if (pos >= far) {
    pos = far;
    step = -step;
  }
}

}  // namespace

const char* SVRkeyCount() { return "ザブの人数　　　　　"; }
const char* SVRkeySwitch() { return "メッセージ　ON/OFF　"; }
const char* SVRkeyNumber() { return "表示メッセージ番号　"; }
const char* SVRkeyColour() { return "テキストカラー　　　"; }
const char* SVRkeyMessage(int n) {
  // One buffer per message, so keys of different numbers can be held together. The number is not
  // checked and must be 0 to 4.
  static char keys[5][32];
  std::snprintf(keys[n], sizeof keys[n], "メッセージ%02d　　　　", n);
  return keys[n];
}
const char* SVRkeyFont(int n) {
  // As for the messages, but the number may run from 0 to 13, the last being the face name.
  static char keys[14][32];
  std::snprintf(keys[n], sizeof keys[n], "ステータス%02d　　　　", n);
  return keys[n];
}

void SVRreadSettings() {
  static const int32_t kDefaults[13] = {-32, 0, 0, 0, 400, 1, 0, 0, 128, 3, 2, 1, 49};
  for (int i = 0; i < 13; i++) {
    int32_t v = readInt(SVRkeyFont(i), kDefaults[i]);
    // The last eight fields are bytes.
    svrSettings.fontFields[i] = i >= 5 ? int32_t(uint8_t(v)) : v;
  }
  plat::getPrivateProfileString(kSvrSection, SVRkeyFont(kFaceField), "ＭＳ ゴシック", svrSettings.face,
                                sizeof svrSettings.face, kSvrIni);
  svrSettings.textColor = uint32_t(readInt(SVRkeyColour(), 0xFFFFFF));
}

void SVRwriteSettings() {
  // Negative values go out as their unsigned bits: a height of -32 is written as 0xffffffe0, and
  // readInt casts the number read back to signed.
  for (int i = 0; i < 13; i++) writeText(SVRkeyFont(i), form("%#x", uint32_t(svrSettings.fontFields[i])));
  writeText(SVRkeyFont(kFaceField), svrSettings.face);
  writeText(SVRkeyColour(), form("%#x", svrSettings.textColor));
}

void SVRreadWindowSettings() {
  svrSettings.count = clampCount(readInt(SVRkeyCount(), 1));
  svrSettings.messageNo = readInt(SVRkeyNumber(), 0);
  svrSettings.text[0] = '\0';
  // Any other number leaves the text empty, so the panel would show its picture without words.
  if (svrSettings.messageNo >= 0 && svrSettings.messageNo <= 4) readMessage(svrSettings.messageNo, svrSettings.text);
  SVRreadSettings();
  svrSettings.message = readInt(SVRkeySwitch(), 1);
}

void SVRresetPanelText() {
  gWrapped = false;
  for (SvrLine& l : svrLines) l = {0, 0};
}

// Fills the lines greedily, each taking what fits of the remaining text. Text left after the last
// line is not shown, and lines left after the text get length 0. The panel's font must already be
// selected into dc, because the widths are measured with it.
void SVRwrapText(plat::GdiDc* dc) {
  const char* text = svrSettings.text;
  size_t at = 0, rest = ::strnlen(text, sizeof svrSettings.text);
  for (SvrLine& line : svrLines) {
    // A line break of the message ends the line where it stands.
    size_t part = 0;
    while (part < rest && text[at + part] != '\r' && text[at + part] != '\n') part++;
    int n = 0;
    plat::dcTextFit(dc, text + at, part, kWrapWidth, &n);
    // A double-byte character is never split: its lead byte as the last that fits
    // leaves with it.
    for (int i = 0; i < n;) {
      // The walk starts at the line's beginning because a trail byte can have the value of a lead
      // byte, so the last byte cannot be judged alone. With two whole characters and a lead byte
      // in n = 5, i reaches 4 and n drops to 4.
      if (plat::isLeadByte(static_cast<unsigned char>(text[at + size_t(i)]))) {
        if (i == n - 1) {
          n--;
          break;
        }
        i += 2;
      } else {
        i++;
      }
    }
    line = {at, size_t(n)};
    // A line ending at a break leaves the break behind it.
    size_t used = size_t(n);
    // Only a line that reached its break swallows it; one cut by the width leaves it for a later
    // line. "AB", two CR LF pairs and "C" give offset 0 length 2, offset 4 length 0, and offset 6
    // length 1, so the blank line survives.
    if (used == part && part < rest) used += breakLength(text + at + part, rest - part);
    at += used;
    rest -= used;
  }
}

void SVRpreparePanel(TaskRecord*) {
  plat::FontRef font = plat::createFont(fontOf(svrSettings));
  // Selected before wrapping and drawing, which both depend on it; the old font goes back at the
  // end.
  plat::FontRef old = plat::selectDcFont(svrPanel, font);
  const SvrDib* panel = SVRfindArt(SVR_PANEL, nullptr);
  // The source rows of a bottom-up DIB count from the bottom, so starting at kSvrPanelH takes the
  // upper half, the picture, and not the mask. Without the resource the text is still drawn.
  if (panel)
    plat::stretchDibits(svrPanel, 0, 0, kSvrPanelW, kSvrPanelH, 0, kSvrPanelH, kSvrPanelW, kSvrPanelH, panel->header,
                        panel->colors, panel->bits.data(), plat::SRCCOPY);
  // The lines stay valid for later panels until SVRresetPanelText clears the flag.
  if (!gWrapped) {
    SVRwrapText(svrPanel);
    gWrapped = true;
  }
  plat::setDcTextColor(svrPanel, svrSettings.textColor);
  int height = svrSettings.fontFields[0];
  plat::dcTextOut(svrPanel, 96, 10, svrSettings.text + svrLines[0].offset, svrLines[0].length);
  for (int k = 1; k < kSvrLines; k++)
    if (10 - (k + 1) * height < kSvrPanelH - 56)
      plat::dcTextOut(svrPanel, 96, 10 - k * height, svrSettings.text + svrLines[k].offset, svrLines[k].length);
  plat::selectDcFont(svrPanel, old);
}

void SVRspawnPanel() {
  TaskRecord* r = TSKcreateTail(SVRpanelTick, 1);
  // Without a record there is no panel in this run, and nothing is painted.
  if (!r) return;
  SvrTask& t = SVRtask(r);
  t = SvrTask{};
  t.frame = &kPanelRects[0];
  SVRpreparePanel(r);
  t.dx = t.dy = 1;
  // The start is a whole multiple of the panel's size and may lie too far out. In a client 800
  // wide a draw of 500 gives 472; the first tick pulls it back to 328 and turns it round.
  t.x = kSvrPanelW * int32_t(SVRrand(svrClient.right) / kSvrPanelW);
  t.y = kSvrPanelH * int32_t(SVRrand(svrClient.bottom) / kSvrPanelH);
}

void SVRpanelTick(TaskRecord* r) {
  int32_t w = svrClient.right, h = svrClient.bottom;
  if (kSvrPanelW >= w || kSvrPanelH >= h) {
    // The record must not be touched after this, hence the return before SVRtask.
    TSKdelete(r);  // for good: a window this small never gets it back
    return;
  }
  SvrTask& t = SVRtask(r);
  bounce(t.x, t.dx, w - kSvrPanelW);
  bounce(t.y, t.dy, h - kSvrPanelH);
}

const plat::DlgTemplate& SVRdialogTemplate() {
  using plat::DlgKind;
  static const plat::DlgTemplate t{
      2003,
      "「連載RPG Fernel Quorra」スクリーンセーバーの設定",
      190,
      126,
      "ＭＳ Ｐゴシック",
      9,
      {
          {-1, DlgKind::Static, "ザブの人数", 5, 5, 60, 8},
          {IDC_COUNT, DlgKind::Edit, "", 10, 15, 50, 14},
          {IDC_UPDOWN, DlgKind::UpDown, "", 60, 18, 8, 14},
          {IDC_FONT, DlgKind::Button, "ﾌｫﾝﾄの変更", 10, 70, 50, 14},
          {-1, DlgKind::Static, "現在のメッセージ", 70, 5, 60, 8},
          {IDC_RADIO0, DlgKind::Radio, "1", 70, 15, 14, 8, true},
          {IDC_RADIO0 + 1, DlgKind::Radio, "2", 90, 15, 14, 8},
          {IDC_RADIO0 + 2, DlgKind::Radio, "3", 110, 15, 14, 8},
          {IDC_RADIO0 + 3, DlgKind::Radio, "4", 130, 15, 14, 8},
          {IDC_RADIO0 + 4, DlgKind::Radio, "5", 150, 15, 14, 8},
          {IDC_TEXT, DlgKind::Edit, "", 70, 25, 110, 50, false, plat::ES_MULTILINE},
          {IDC_SWITCH, DlgKind::CheckBox, "メッセージの表示", 70, 77, 70, 8},
          {IDC_OK, DlgKind::DefButton, "OK", 10, 95, 50, 14},
          {IDC_CANCEL, DlgKind::Button, "ｷｬﾝｾﾙ", 70, 95, 50, 14},
          {IDC_UPDATE, DlgKind::Button, "更新", 130, 95, 50, 14},
      }};
  return t;
}

// Returns 1 for what it has fully handled. Everything else reaches the end, where the edit's text
// is copied into the current message's buffer.
intptr_t ScreenSaverConfigureDialog(plat::Hdlg d, uint32_t message, plat::WParam wParam, plat::LParam) {
  if (message == plat::WM_INITDIALOG) {
    // Shown as stored, unsigned.
    plat::setDlgItemInt(d, IDC_COUNT, plat::getPrivateProfileInt(kSvrSection, SVRkeyCount(), 1, kSvrIni), false);
    plat::upDownSetRange(d, IDC_UPDOWN, 0, 16);
    // All five are loaded, since storing writes all five back.
    for (int i = 0; i < 5; i++) readMessage(i, gBuffers[i]);
    gDlgNumber = readInt(SVRkeyNumber(), 0);
    svrSettings.text[0] = '\0';
    if (gDlgNumber >= 0 && gDlgNumber <= 4) {
      plat::checkRadioButton(d, IDC_RADIO0, IDC_RADIO0 + 4, IDC_RADIO0 + gDlgNumber);
      readMessage(gDlgNumber, gBuffers[gDlgNumber]);
      std::memcpy(svrSettings.text, gBuffers[gDlgNumber], sizeof svrSettings.text);
    }
    plat::setDlgItemText(d, IDC_TEXT, svrSettings.text);
    gDlgSwitch = readInt(SVRkeySwitch(), 1);
    plat::checkDlgButton(d, IDC_SWITCH, gDlgSwitch != 0);
    return 1;
  }
  if (message == plat::WM_COMMAND) {
    int id = int(wParam & 0xFFFF);
    uint32_t note = uint32_t(wParam >> 16);
    if (id >= IDC_RADIO0 && id <= IDC_RADIO0 + 4 && note == plat::BN_CLICKED) {
      // The number changes before the edit's text, so a notification caused by the new text is
      // copied into the new message's buffer and not over the old one. The text being left is not
      // saved here; the copy at the end of this function must have caught it on an earlier
      // message.
      gDlgNumber = id - IDC_RADIO0;
      plat::checkRadioButton(d, IDC_RADIO0, IDC_RADIO0 + 4, id);
      plat::setDlgItemText(d, IDC_TEXT, gBuffers[gDlgNumber]);
      return 1;
    }
    if (id == IDC_SWITCH && note == plat::BN_CLICKED) {
      // The flag is what gets stored; the box is only set to match it.
      gDlgSwitch = gDlgSwitch ? 0 : 1;
      plat::checkDlgButton(d, IDC_SWITCH, gDlgSwitch != 0);
      return 1;
    }
    if (id == IDC_FONT && note == plat::BN_CLICKED) {
      // The choice starts from the stored font, and rereading also fills the fields the font
      // dialog does not return, which are written back below.
      SVRreadSettings();
      plat::FontChoice c;
      c.desc = fontOf(svrSettings);
      // With no face name the stored sizes are dropped too, and the dialog starts from a default
      // description.
      if (!svrSettings.face[0]) c.desc = plat::FontDesc{};
      c.color = svrSettings.textColor;
      c.minSize = 8;
      c.maxSize = 48;
      if (plat::chooseFont(c)) {
        svrSettings.fontFields[0] = c.desc.height;
        svrSettings.fontFields[1] = c.desc.width;
        svrSettings.fontFields[4] = c.desc.weight;
        svrSettings.fontFields[5] = c.desc.italic ? 1 : 0;
        std::snprintf(svrSettings.face, sizeof svrSettings.face, "%s", c.desc.face.c_str());
      }
      // Confirmed or not, the colour is taken and font and colour are written at once.
      svrSettings.textColor = c.color;
      // Cancelling the settings dialog later does not undo this.
      SVRwriteSettings();
      return 1;
    }
    if ((id == IDC_OK || id == IDC_UPDATE) && note == plat::BN_CLICKED) {
      uint32_t count = plat::getDlgItemInt(d, IDC_COUNT, nullptr, false);
      if (count > 16) count = 16;
      writeText(SVRkeyCount(), decimal(int32_t(count)));
      writeText(SVRkeySwitch(), decimal(gDlgSwitch));
      writeText(SVRkeyNumber(), decimal(gDlgNumber));
      // Written from the buffers, not from the edit, so this relies on the copy made at the end of
      // the function.
      for (int i = 0; i < 5; i++) writeMessage(i, gBuffers[i]);
      // Update stores the same values but leaves the dialog open and goes on to the copy below.
      if (id == IDC_OK) {
        plat::endDialog(d, 1);
        return 1;
      }
    } else if (id == IDC_CANCEL && note == plat::BN_CLICKED) {
      plat::endDialog(d, 0);
      return 1;
    }
  }
  // Runs on every message not answered above, which keeps the buffer in step with typing. A text
  // longer than 259 bytes is cut to fit.
  if (gDlgNumber >= 0 && gDlgNumber <= 4) {
    std::string text = plat::getDlgItemText(d, IDC_TEXT);
    std::snprintf(gBuffers[gDlgNumber], sizeof gBuffers[gDlgNumber], "%s", text.c_str());
  }
  return 0;
}
