#include "platform/testing.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/midi.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/locale.h"
#include "platform/msgbox.h"

namespace plat {

Sandbox::Sandbox(const std::vector<std::string>& discs) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/gp25-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  prefix_ = buf.data();
  mkdir(scratch().c_str(), 0755);
  unsetenv("GP25_DISCS");
  Options o;
  o.headless = true;
  o.prefix = prefix_;
  o.discs = discs;
  std::string err;
  if (!init(o, &err)) throw std::runtime_error("platform start-up failed: " + err);
  prefix_ = prefixDir();
  headless::resetClock();
  headless::resetDisplay();
  headless::resetGdi();
  headless::resetMidi();
  headless::resetAudio();
  headless::clearShownBoxes();
  headless::clearAnswers();
  clearDebugLog();
  setUserDefaultLangId(0x0411);
  setFakeFonts(false);
  setThrowingExitHook();
}

Sandbox::~Sandbox() {
  shutdown();
  setExitHook(nullptr);
  setUserDefaultLangId(0);
  std::error_code ec;
  std::filesystem::remove_all(prefix_, ec);
}

bool writeHostFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

bool readHostFile(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  bytes = s.str();
  return true;
}

}  // namespace plat
