/*
 * Tests the saver's settings file, its panel and its settings dialog. Settings tests write INI
 * keys and read them into svrSettings, or write the settings and search the file's text. Wrapping
 * tests fill svrSettings.text and compare the byte ranges left in svrLines. Dialog tests queue
 * scripted answers, run the dialog to its end and then look at snapshots of its controls. Settings
 * and lines are globals, so a test has to set what it relies on.
 */
#include "saver/svr_fixture.h"

#include "platform/backend/headless/headless_dialogs.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/profile.h"

namespace {

std::string iniText() {
  std::string s;
  plat::readHostFile(plat::resolvePath(plat::windowsDir() + "\\FRNQUO.INI"), s);
  return s;
}

bool hasLine(const std::string& ini, const std::string& line) {
  // The CR LF pins the end of the value, so a search for "=0x1" does not match a line ending in
  // "=0x190".
  return ini.find(line + "\r\n") != std::string::npos;
}

TEST_F(SaverTest, SettingsAreWrittenInTheirForms) {
  SVRreadSettings();  // the defaults
  SVRwriteSettings();
  std::string ini = iniText();
  EXPECT_EQ(ini.rfind("[スクリーンセーバーの設定]\r\n", 0), 0u);
  // 0 is written bare and any other number as the hexadecimal of its 32 bits, so -32 becomes
  // 0xffffffe0 and 400 becomes 0x190.
  const char* want[14] = {"0xffffffe0", "0", "0", "0", "0x190", "0x1", "0", "0", "0x80", "0x3", "0x2", "0x1", "0x31",
                          "ＭＳ ゴシック"};
  for (int i = 0; i < 14; i++) EXPECT_TRUE(hasLine(ini, std::string(SVRkeyFont(i)) + "=" + want[i])) << i;
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyColour()) + "=0xffffff"));
  EXPECT_EQ(std::string(SVRkeyFont(0)).size(), 20u);
  EXPECT_EQ(std::string(SVRkeyCount()).size(), 20u);
  EXPECT_EQ(std::string(SVRkeySwitch()).size(), 20u);
}

TEST_F(SaverTest, SettingsAreReadInEitherForm) {
  auto put = [](const std::string& key, const std::string& v) {
    plat::writePrivateProfileString(kSvrSection, key, v, kSvrIni);
  };
  // 0xffffffec is -20 in 32-bit two's complement; the weight below is given in decimal.
  put(SVRkeyFont(0), "0xffffffec");
  put(SVRkeyFont(4), "700");
  put(SVRkeyFont(8), "0x1ff");  // a byte keeps its low 8 bits
  put(SVRkeyFont(13), "ＭＳ Ｐゴシック");
  put(SVRkeyColour(), "0xff00");
  put(SVRkeyCount(), "20");
  put(SVRkeyNumber(), "3");
  put(SVRkeyMessage(3), "ok");
  put(SVRkeySwitch(), "0");
  SVRreadWindowSettings();
  EXPECT_EQ(svrSettings.fontFields[0], -20);
  EXPECT_EQ(svrSettings.fontFields[4], 700);
  EXPECT_EQ(svrSettings.fontFields[8], 0xFF);
  EXPECT_STREQ(svrSettings.face, "ＭＳ Ｐゴシック");
  EXPECT_EQ(svrSettings.textColor, 0xFF00u);
  EXPECT_EQ(svrSettings.count, 16);
  EXPECT_STREQ(svrSettings.text, "ok");
  EXPECT_EQ(svrSettings.message, 0);
  // Without keys: the defaults; a number outside 0-4 an empty text.
  plat::writePrivateProfileString(kSvrSection, SVRkeyMessage(3), kSvrDefaultMessages[3], kSvrIni);
  put(SVRkeyNumber(), "5");
  SVRreadWindowSettings();
  EXPECT_STREQ(svrSettings.text, "");
  put(SVRkeyNumber(), "0");
  SVRreadWindowSettings();
  EXPECT_STREQ(svrSettings.text, kSvrDefaultMessages[0]);
  // A message read is at most 259 bytes.
  put(SVRkeyMessage(0), std::string(300, 'm'));
  SVRreadWindowSettings();
  EXPECT_EQ(std::string(svrSettings.text).size(), 259u);
  // A stored line break (one vertical tab) reads as CR LF, within the 259 bytes; any
  // other text reads as it stands.
  const struct {
    std::string stored, read;
  } messages[] = {
      {"one\x0Btwo", "one\r\ntwo"},
      {"a\\nb\\\\c\tz", "a\\nb\\\\c\tz"},
      {std::string(258, 'm') + "\x0Bx", std::string(258, 'm')},
  };
  // In the last pair the expanded break would need bytes 259 and 260, and one byte is left. The
  // text ends before the break, with neither a lone CR nor the x.
  for (const auto& m : messages) {
    put(SVRkeyMessage(0), m.stored);
    SVRreadWindowSettings();
    EXPECT_EQ(svrSettings.text, m.read);
  }
}

TEST_F(SaverTest, WrapsSixLinesWithoutSplittingADoubleByteCharacter) {
  plat::GdiDc* dc = plat::createCompatibleDc(nullptr);
  plat::FontDesc font;
  font.height = -32;  // fake font: half-width 16, double-byte 32 pixels
  font.face = "ＭＳ ゴシック";
  plat::selectDcFont(dc, plat::createFont(font));
  std::string a = "あ";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
  };
  // Lengths are bytes: 11 double-byte characters give 22, and a half-width one before them fills
  // the 368 pixels exactly, giving 23. The first text has 129 characters, of which six lines take
  // 66; the rest is dropped.
  const struct {
    std::string text;
    size_t lengths[6];
  } cases[] = {
      // 11.5 characters fit: the lead byte of the twelfth is the last that fits.
      {times(a, 129), {22, 22, 22, 22, 22, 22}},
      {"a" + times(a, 20), {23, 18, 0, 0, 0, 0}},
      {times("ab", 12) + times(a, 3), {23, 7, 0, 0, 0, 0}},
      {"short", {5, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::snprintf(svrSettings.text, sizeof svrSettings.text, "%s", c.text.c_str());
    SVRwrapText(dc);
    // Without line breaks the ranges join up, and unused lines are empty ranges at the end of the
    // text.
    size_t at = 0;
    for (int k = 0; k < 6; k++) {
      EXPECT_EQ(svrLines[k].length, c.lengths[k]) << c.text << " line " << k;
      EXPECT_EQ(svrLines[k].offset, at);
      at += svrLines[k].length;
    }
  }
  plat::deleteDc(dc);
}

TEST_F(SaverTest, ALineBreakEndsItsLine) {
  plat::GdiDc* dc = plat::createCompatibleDc(nullptr);
  plat::FontDesc font;
  font.height = -32;
  font.face = "ＭＳ ゴシック";
  plat::selectDcFont(dc, plat::createFont(font));
  std::string full;  // 368 pixels: a whole line
  for (int i = 0; i < 11; i++) full += "あ";
  full += "b";
  const struct {
    std::string text;
    // The bytes of a break belong to no line: after "ab" at 0 the next line starts at 4. CR LF
    // counts as one break, a lone LF or CR as one too, and a break at the start of a line gives an
    // empty line.
    size_t lines[4][2];  // offset, length
  } cases[] = {
      {"ab\r\ncd", {{0, 2}, {4, 2}, {6, 0}, {6, 0}}},
      {full + "\r\nc", {{0, 23}, {25, 1}, {26, 0}, {26, 0}}},  // no empty line after a full one
      {"\r\n\r\nx", {{0, 0}, {2, 0}, {4, 1}, {5, 0}}},
      {"x\ny\rz", {{0, 1}, {2, 1}, {4, 1}, {5, 0}}},
  };
  for (const auto& c : cases) {
    std::snprintf(svrSettings.text, sizeof svrSettings.text, "%s", c.text.c_str());
    SVRwrapText(dc);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(svrLines[k].offset, c.lines[k][0]) << k;
      EXPECT_EQ(svrLines[k].length, c.lines[k][1]) << k;
    }
  }
  plat::deleteDc(dc);
}

TEST_F(SaverTest, LinesArePlacedByTheFontHeight) {
  // Creating the window reads the settings, so text, height and colour are set afterwards. The
  // wrapped lines are kept until the reset, without which the second height would reuse the first
  // one's lines.
  plat::Hwnd win = openSaver(640, 480, 0, 0);
  ASSERT_NE(win, plat::Hwnd::None);
  std::string text;
  for (int i = 0; i < 6 * 19; i++) text += "あ";
  for (auto [height, lines] : {std::pair{-32, 3}, {-20, 5}}) {
    std::snprintf(svrSettings.text, sizeof svrSettings.text, "%s", text.c_str());
    svrSettings.fontFields[0] = height;
    svrSettings.textColor = plat::rgbColor(0, 255, 0);
    SVRresetPanelText();
    SVRpreparePanel(nullptr);
    for (int k = 0; k < 6; k++) {
      // The height is negative, so subtracting it moves down. At -32 the lines at 10, 42 and 74
      // are drawn and the one at 106 is not; at -20 the first left out is at 110.
      int y = 10 - k * height;
      bool drawn = plat::dcPixel(svrPanel, 100, y + 3) == 0x00FF00u;
      EXPECT_EQ(drawn, k < lines) << height << " line " << k << " at " << y;
    }
  }
  plat::destroyWindow(win);
}

TEST_F(SaverTest, PanelStartsOnItsGridBouncesAndLeavesSmallWindows) {
  uint32_t s = plat::clockMs();
  plat::Hwnd win = openSaver(1000, 600, 0, 1);
  ASSERT_NE(win, plat::Hwnd::None);
  // The start position is replayed by a reference generator with the 16 seed bits that SVRsetSeed
  // keeps. It must draw in the saver's order, x before y. Here x can be 0, 472 or 944.
  ref.seed = s & 0xFFFF;
  TaskRecord* p = TSKhead(1)->next;
  SvrTask& t = SVRtask(p);
  EXPECT_EQ(t.x, 472 * int(ref(1000) / 472));
  EXPECT_EQ(t.y, 168 * int(ref(600) / 168));
  // The limits are 1000 - 472 = 528 across and 600 - 168 = 432 down. Reaching a limit already
  // turns the step round, as 527 + 1 does, and a position past it is set back to it.
  const struct {
    int x, y, dx, dy, wantX, wantY, wantDx, wantDy;
  } cases[] = {
      {100, 100, 1, 1, 101, 101, 1, 1},      {527, 100, 1, -1, 528, 99, -1, -1},
      {1, 1, -1, -1, 0, 0, 1, 1},            {300, 431, 1, 1, 301, 432, 1, -1},
      {529, 433, 1, 1, 528, 432, -1, -1},
  };
  for (const auto& c : cases) {
    t.x = c.x, t.y = c.y, t.dx = c.dx, t.dy = c.dy;
    SVRpanelTick(p);
    EXPECT_EQ(t.x, c.wantX);
    EXPECT_EQ(t.y, c.wantY);
    EXPECT_EQ(t.dx, c.wantDx);
    EXPECT_EQ(t.dy, c.wantDy);
  }
  plat::destroyWindow(win);
  // A window exactly as wide or as high as the panel leaves it no room. The first timer message
  // removes its record; the second must cope with the empty list.
  for (auto [w, h] : {std::pair{472, 480}, {640, 168}}) {
    win = openSaver(w, h, 1, 1);
    ASSERT_NE(TSKhead(1)->next, TSKtail(1));
    plat::sendMessage(win, plat::WM_TIMER, 1, 0);
    EXPECT_EQ(TSKhead(1)->next, TSKtail(1));
    plat::sendMessage(win, plat::WM_TIMER, 1, 0);
    EXPECT_EQ(TSKhead(1)->next, TSKtail(1));
    plat::destroyWindow(win);
  }
}

class DialogTest : public SaverTest {
 protected:
  // Earlier dialogs are cleared first, so that snap finds this run's settings dialog at index 0.
  intptr_t run(const std::vector<std::string>& answers) {
    plat::headless::clearShownDialogs();
    for (const std::string& a : answers) EXPECT_TRUE(plat::headless::queueDialogAnswer(a)) << a;
    return plat::dialogBox(SVRdialogTemplate(), plat::Hwnd::None, ScreenSaverConfigureDialog);
  }
  // Snapshot i shows the controls before answer i is carried out, so snapshot 0 is the dialog as
  // it opened.
  const plat::DlgSnapshot& snap(size_t i) { return plat::headless::shownDialogs().at(0).snapshots.at(i); }
};

// Controls 1048, 1050 and 1052 choose messages 0, 2 and 4. An edited text is kept while another
// message is on view, but Cancel drops it.
TEST_F(DialogTest, MessagesSwitchAndReachTheFileOnlyWithUpdateOrOk) {
  EXPECT_EQ(run({"2003 click 1050", "2003 set 1024 edited two", "2003 click 1052", "2003 click 1050", "2003 click 2"}),
            0);
  EXPECT_EQ(snap(0).control(1024)->text, kSvrDefaultMessages[0]);
  EXPECT_TRUE(snap(0).control(1048)->checked);
  EXPECT_TRUE(snap(0).control(1040)->checked);
  EXPECT_EQ(snap(0).control(1035)->text, "1");
  EXPECT_EQ(snap(3).control(1024)->text, kSvrDefaultMessages[4]);
  EXPECT_EQ(snap(4).control(1024)->text, "edited two");
  EXPECT_EQ(iniText(), "");  // Cancel writes nothing

  EXPECT_EQ(run({"2003 click 1050", "2003 set 1024 edited two", "2003 click 1040", "2003 click 1041",
                 "2003 set 1035 99", "2003 click 1"}),
            1);
  std::string ini = iniText();
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyMessage(2)) + "=edited two"));
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyMessage(0)) + "=" + kSvrDefaultMessages[0]));
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyNumber()) + "=2"));
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeySwitch()) + "=0"));
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyCount()) + "=16"));
  EXPECT_EQ(snap(4).control(1035)->text, "1");  // the update came before the new count
}

TEST_F(DialogTest, ALineBreakInAMessageSurvivesOkAndTheNextOpening) {
  const std::string typed = "Line one\r\nLine two";
  EXPECT_EQ(run({"2003 set 1024 " + typed, "2003 click 1"}), 1);
  // The message stays on its own line of the file.
  EXPECT_TRUE(hasLine(iniText(), std::string(SVRkeyMessage(0)) + "=Line one\x0BLine two"));
  EXPECT_EQ(run({"2003 click 2"}), 0);
  EXPECT_EQ(snap(0).control(1024)->text, typed);
  SVRreadWindowSettings();
  EXPECT_EQ(svrSettings.text, typed);
}

TEST_F(DialogTest, StoredNegativeCountShowsUnsigned) {
  plat::writePrivateProfileString(kSvrSection, SVRkeyCount(), "-1", kSvrIni);
  plat::writePrivateProfileString(kSvrSection, SVRkeyNumber(), "9", kSvrIni);
  run({"2003 click 1037", "2003 click 2"});
  EXPECT_EQ(snap(0).control(1035)->text, "4294967295");
  EXPECT_EQ(snap(0).control(1024)->text, "");
  EXPECT_EQ(snap(1).control(1035)->text, "16");  // the up-down keeps its range
}

TEST_F(DialogTest, FontChooserWritesAtOnceConfirmedOrNot) {
  // The chooser gets no answer of its own here, yet font and colour reach the file even though the
  // settings dialog ends with Cancel.
  run({"2003 click 1025", "2003 click 2"});
  std::string ini = iniText();
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyFont(0)) + "=0xffffffe0"));
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyColour()) + "=0xffffff"));
  run({"2003 click 1025", "1543 set 1138 20", "1543 select 1139 9", "1543 click 1", "2003 click 2"});
  ini = iniText();
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyFont(0)) + "=0xffffffe5"));  // 20 points: 27 pixels
  EXPECT_TRUE(hasLine(ini, std::string(SVRkeyColour()) + "=0xff"));
}

}  // namespace
