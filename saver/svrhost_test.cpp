#include <sys/wait.h>

#include "platform/backend.h"
#include "platform/drives.h"
#include "saver/svr_fixture.h"
#include "saver/svrhost.h"

namespace {

TEST(SaverHost, ModesFromTheCommandLine) {
  const std::pair<const char*, SvrMode> cases[] = {
      {"/s", SvrMode::Saver},      {"-S", SvrMode::Saver},          {"  /p 1234", SvrMode::Preview},
      {"/p:77", SvrMode::Preview}, {"/c", SvrMode::Configure},      {"/c:5678", SvrMode::Configure},
      {"", SvrMode::Configure},    {"/A 12", SvrMode::Password},    {"x", SvrMode::Configure},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(SVRparseMode(text), mode) << text;
}

class SaverRun : public SaverTest {
 protected:
  int frnquo(const std::string& args, std::string* out = nullptr) {
    std::string outFile = sandbox->scratch() + "/out.txt";
    std::string cmd = "'" + plat::programsDir() + "/Frnquo' --headless --prefix '" + sandbox->prefix() + "' " + args +
                      " >'" + outFile + "' 2>/dev/null";
    int st = std::system(cmd.c_str());
    if (out) plat::readHostFile(outFile, *out);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

TEST_F(SaverRun, FullScreenRunTracesEveryTick) {
  std::string trace = sandbox->scratch() + "/trace.txt", text;
  plat::writeHostFile(sandbox->scratch() + "/x", "");
  ASSERT_EQ(frnquo("/s --screen 800x600 --clock-start 4660 --frames 40 --trace '" + trace + "'"), 0);
  ASSERT_TRUE(plat::readHostFile(trace, text));
  // One walker and the panel each tick.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 80);
  EXPECT_EQ(text.rfind("tick 1 list 0 x ", 0), 0u);
  EXPECT_NE(text.find("tick 40 list 1 x "), std::string::npos);
  // The same run from the same clock is the same.
  std::string again;
  ASSERT_EQ(frnquo("/s --screen 800x600 --clock-start 4660 --frames 40 --trace '" + trace + "2'"), 0);
  plat::readHostFile(trace + "2", again);
  EXPECT_EQ(text, again);
}

TEST_F(SaverRun, PreviewConfigureAndPasswordRun) {
  std::string trace = sandbox->scratch() + "/p.txt", text;
  ASSERT_EQ(frnquo("/p 1234 --frames 3 --trace '" + trace + "'"), 0);
  ASSERT_TRUE(plat::readHostFile(trace, text));
  // The panel does not fit 152 x 112: only the walker is left after the first tick.
  EXPECT_EQ(text.find("tick 2 list 1"), std::string::npos);
  EXPECT_NE(text.find("tick 3 list 0"), std::string::npos);
  ASSERT_EQ(frnquo("/c --dialog '2003 click 1040' --dialog '2003 click 1'"), 0);
  std::string ini;
  ASSERT_TRUE(plat::readHostFile(plat::resolvePath(plat::windowsDir() + "\\FRNQUO.INI"), ini));
  EXPECT_NE(ini.find(std::string(SVRkeySwitch()) + "=0\r\n"), std::string::npos);
  std::string out;
  EXPECT_EQ(frnquo("/a", &out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

}  // namespace
