#pragma once
// What the panel tests share: a data image of our writer, the script tables the writer
// leaves empty (names, kind names, help texts, abilities) made in a scratch region, and
// every draw call of a panel as a line of PNLdescribe.
#include <cstring>
#include <string>
#include <vector>

#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/tactics/pnl.h"
#include "kyr4_1/tactics/pnllist.h"
#include "kyr4_1/tactics/wnd.h"
#include "platform/text.h"

inline std::vector<std::string> pnlLines;
inline void pnlRecord(const kyr::tac::PnlCall& c) { pnlLines.push_back(kyr::tac::PNLdescribe(c)); }

struct PanelTest : CorpsScriptTest {
  uint32_t scratch = 0, used = 0;
  ActTask* task = nullptr;

  void start(const char* data) {
    load(data);
    using namespace kyr::tac;
    scratch = SPCalloc(0x10000, "panel tables");
    for (int e : {1, 4, 5, 6}) kyr::tac::appTables[e] = reserve(256 * 12);
    WNDinit();
    WNDinitStates();
    WNDclearLists(-1, -1);
    for (WndGauge& g : wndGauges) g = WndGauge{};
    kyr::msq::MSQresetSlots();
    task = ACTcreate(&ACTnop, 0);
    pnlLines.clear();
    PNLsetLog(pnlRecord);
  }
  ~PanelTest() override { kyr::tac::PNLsetLog(nullptr); }
  uint32_t reserve(uint32_t n) {
    uint32_t a = scratch + used;
    used += (n + 3) & ~3u;
    return a;
  }
  // A text (UTF-8 here, code page 932 in the space).
  uint32_t text(const char* utf8) {
    std::string s = plat::utf8ToCp932(utf8);
    uint32_t a = reserve(uint32_t(s.size() + 1));
    std::memcpy(SPCptr(a, uint32_t(s.size() + 1)), s.c_str(), s.size() + 1);
    return a;
  }
  void tableText(int entry, int n, const char* utf8) { SPCwrite32(kyr::tac::appTables[entry] + 4 * n, text(utf8)); }
  void ability(int row, const char* name, int word, int mask) {
    uint32_t a = kyr::tac::appTables[6] + 12 * row;
    SPCwrite32(a, text(name));
    SPCwrite32(a + 4, text("help"));
    SPCwrite32(a + 8, uint32_t(word) | uint32_t(mask) << 16);
  }
  void set(int id, int n, int value) { kyr::tac::WNDsetStateValue(id, n, value); }
  std::vector<std::string> draw(int id) {
    pnlLines.clear();
    kyr::tac::PNLdraw(id, task);
    return pnlLines;
  }
  int32_t query(int id) { return kyr::tac::PNLquery(id, task); }
  // The lines that start with prefix.
  static std::vector<std::string> with(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  // Plain literals are already in code page 932.
  static std::string cp(const char* text) { return text; }
};
