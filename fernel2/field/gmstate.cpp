/*
 * Writes the running game's state as plain text lines that scripts can compare. Each of the three
 * line functions builds its own string and changes no game state; they share the helper that
 * formats one line and GMfixed for 16.16 values. Variables come from the caller's array, while
 * flags, globals and actors are read live, so a consistent dump needs the calls made within the
 * same frame.
 */
#include "fernel2/field/gmstate.h"

#include <cstdio>
#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/field/cmditm.h"
#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "platform/text.h"

namespace {
template <class... A>
void add(std::string& out, const char* format, A... args) {
  // A line is cut at 511 characters, its newline included, so text of unknown length must not go
  // through here.
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}
}  // namespace

std::string GMfixed(int32_t v) {
  char s[32];
  // The shift rounds down and the mask keeps the fraction positive, so the two parts always add up
  // to v: -1 gives "-1.ffff", 0x18000 gives "1.8000".
  std::snprintf(s, sizeof s, "%d.%04x", v >> 16, unsigned(v & 0xFFFF));
  return s;
}

std::string GMvarLines(const int32_t* vars, int varCount, int flagCount) {
  std::string out;
  for (int i = 0; i < varCount; i++)
    if (vars[i]) add(out, "var[%d] = %d\n", i, vars[i]);
  for (int i = 0; i < flagCount; i++)
    if (GSQtestFlag(uint32_t(i))) add(out, "flag[%d]\n", i);
  return out;
}

std::string GMglobalLines() {
  std::string out;
  const struct {
    const char* name;
    // Wide enough for signed and unsigned 32-bit globals alike, so one format prints them all.
    int64_t value;
  } kNumbers[] = {
      {"gmActive", gmActive},         {"gmSpeedOption", gmSpeedOption}, {"gmTwoInt", gmTwoInt},
      {"gmSkipLimit", gmSkipLimit},   {"gmMode", gmMode},               {"gmModeReady", gmModeReady},
      {"gmLogicOnly", gmLogicOnly},   {"gmQuitLatch", gmQuitLatch},     {"gmQuitNow", gmQuitNow},
      {"gmFastForward", gmFastForward}, {"gmGaugeType", gmGaugeType},   {"gmEffectsLevel", gmEffectsLevel},
      {"gmBgmVolume", gmBgmVolume},   {"gmSeVolume", gmSeVolume},       {"gmBgmOn", gmBgmOn},
      {"gmSeOn", gmSeOn},             {"gmDebugDisplay", gmDebugDisplay}, {"gmHasSave", gmHasSave},
      {"gmSavedBlend", gmSavedBlend}, {"gmLoadChoice", gmLoadChoice},   {"gmNextMode", gmNextMode},
      {"bltEnabled", bltEnabled},     {"actPaused", actPaused},         {"actFreezeMask", actFreezeMask},
  };
  for (const auto& n : kNumbers) add(out, "%s = %lld\n", n.name, static_cast<long long>(n.value));
  add(out, "gmSaveFolder = %s\n", gmSaveFolder);
  add(out, "gmPrevSaveFolder = %s\n", gmPrevSaveFolder);
  // The commands' text as UTF-8, quoted (quote and backslash escaped).
  std::string text;
  // strnlen stops at the array's end if no terminator is found. Escaping comes after the
  // conversion because the second byte of a CP932 character can equal a backslash, while in UTF-8
  // the bytes of a multi-byte character are all above 0x7F.
  for (char c : plat::cp932ToUtf8(std::string(cmdText, strnlen(cmdText, sizeof cmdText)))) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  // Appended directly, so the 512-byte line buffer does not limit it.
  out += "cmdText = \"" + text + "\"\n";
  add(out, "scroll = %s %s\n", GMfixed(bgMapScrollX).c_str(), GMfixed(bgMapScrollY).c_str());
  return out;
}

std::string GMactorLines() {
  std::string out;
  for (int list = 0; list < ACT_LISTS; list++) {
    int w = ACTwalkBegin(list);
    int index = 0;
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) {
      add(out, "actor %d %d kind=0x%08X chr=0x%08X scr=%s,%s pos=%s,%s,%s vel=%s,%s,%s flags=0x%08X\n", list, index++,
          a->kind, a->chr, GMfixed(a->scrX).c_str(), GMfixed(a->scrY).c_str(), GMfixed(a->pos[0]).c_str(),
          GMfixed(a->pos[1]).c_str(), GMfixed(a->pos[2]).c_str(), GMfixed(a->vel[0]).c_str(),
          GMfixed(a->vel[1]).c_str(), GMfixed(a->vel[2]).c_str(), a->flags);
    }
    ACTwalkEnd(w);
  }
  return out;
}
