/*
 * Finds the user's language as a Windows language id. An id set by the program wins, then
 * GP25_LANGID, then the host's locale variables, and US English (0x0409) is the answer when none
 * of them helps. A locale name is cut to its first two letters and looked up in a fixed table.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace plat {

namespace {
uint16_t gOverride = 0;

struct LangName {
  const char* code;
  uint16_t id;
};
// Primary language ids of the window system, with the sublanguage of the main country.
const LangName kLangs[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0404}, {"cs", 0x0405},
    {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x040A},
    {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414},
    {"no", 0x0414}, {"nn", 0x0814}, {"pl", 0x0415}, {"pt", 0x0416}, {"rm", 0x0417},
    {"ro", 0x0418}, {"ru", 0x0419}, {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C},
    {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"ur", 0x0420}, {"id", 0x0421},
    {"uk", 0x0422}, {"be", 0x0423}, {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426},
    {"lt", 0x0427}, {"fa", 0x0429}, {"vi", 0x042A}, {"hy", 0x042B}, {"az", 0x042C},
    {"eu", 0x042D}, {"mk", 0x042F}, {"af", 0x0436}, {"ka", 0x0437}, {"fo", 0x0438},
    {"hi", 0x0439}, {"ms", 0x043E}, {"sw", 0x0441},
};
}  // namespace

uint16_t langIdFromLocale(const std::string& locale) {
  // The region after the first two letters plays no part: pt_BR and pt_PT both give 0x0416.
  if (locale.size() < 2) return 0;
  std::string code = asciiLower(locale.substr(0, 2));
  for (const auto& l : kLangs)
    if (code == l.code) return l.id;
  return 0;
}

uint16_t userDefaultLangId() {
  if (gOverride) return gOverride;
  const char* env = std::getenv("GP25_LANGID");
  if (env && *env) {
    // Base 0 takes 1041 and 0x411 alike; zero, text that is no number, or a value above 0xFFFF
    // falls through to the locale.
    unsigned long v = std::strtoul(env, nullptr, 0);
    if (v > 0 && v <= 0xFFFF) return uint16_t(v);
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      if (std::strcmp(v, "C") == 0 || std::strcmp(v, "POSIX") == 0 || std::strncmp(v, "C.", 2) == 0)
        return 0x0409;
      uint16_t id = langIdFromLocale(v);
      if (id) return id;
      // The first variable that is set decides, so an unknown LC_ALL gives English even when LANG
      // names a listed language.
      return 0x0409;
    }
  }
  return 0x0409;
}

void setUserDefaultLangId(uint16_t id) { gOverride = id; }

}  // namespace plat
