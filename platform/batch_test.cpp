/*
 * Checks the path test and the batch runner against files laid out in a Sandbox. Files are written
 * through host paths under driveC() but run and looked up through Windows paths. A refused delete
 * still returns 0, so the cases look at what remains on disk as well as at the return code. The
 * last test takes the same runner through startProgram and waitProgram.
 */
#include "platform/batch.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing.h"

using namespace plat;

namespace {

// True for folders as well as files, which the rmdir cases need.
bool exists(const std::string& winPath) { return fileAttributes(winPath) != INVALID_FILE_ATTRIBUTES; }

// A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
void writeBatch(const Sandbox& sb, const std::string& text) {
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/run.bat", text));
}

}  // namespace

// The second row varies drive, case and depth. Each rejected row breaks a rule: a level too many,
// other names, no drive, "..", ".", a doubled backslash, or no Talvero level.
TEST(Batch, ProductFolderShape) {
  Sandbox sb;
  const struct {
    const char* path;
    bool shape;
  } kCases[] = {
      {"C:\\Talvero\\Gramport Vol.25", true},
      {"d:\\games\\TALVERO\\gramport vol.25", true},
      {"C:\\Talvero\\Gramport Vol.25\\Kyr4_1", false},
      {"C:\\WINDOWS", false},
      {"Talvero\\Gramport Vol.25", false},
      {"C:\\x\\..\\Talvero\\Gramport Vol.25", false},
      {"C:\\.\\Talvero\\Gramport Vol.25", false},
      {"C:\\\\Talvero\\Gramport Vol.25", false},
      {"C:\\Gramport Vol.25", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(isProductFolderShape(c.path), c.shape) << c.path;
}

// The uninstaller's own lines: the loop ends once the file is gone, the product
// folder is emptied of its files, the folders go when empty, and the batch deletes itself.
TEST(Batch, TheTemplateEmptiesTheProductFolder) {
  Sandbox sb;
  std::string pf = sb.driveC() + "/Talvero/Gramport Vol.25";
  ASSERT_TRUE(writeHostFile(pf + "/gpuninst.exe", "x"));
  ASSERT_TRUE(writeHostFile(pf + "/readme.txt", "x"));
  // The first del removes gpuninst.exe, so the goto is not taken. The wildcard then removes
  // readme.txt, and the folders must go from the inside out because rmdir needs them empty.
  writeBatch(sb,
             ":Repeat\r\ndel \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\"\r\n"
             "if exist \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\" goto Repeat\r\n"
             "echo Y | del \"C:\\Talvero\\Gramport Vol.25\\*.*\"\r\nrmdir \"C:\\Talvero\\Gramport Vol.25\"\r\n"
             "rmdir \"C:\\Talvero\"\r\ndel \"\\run.bat\"\r\n");
  // The script's last line names "\run.bat" without a drive, so the current folder has to supply
  // it.
  ASSERT_TRUE(setCurrentDir("C:\\"));
  EXPECT_EQ(runBatch("C:\\run.bat"), 0);
  EXPECT_FALSE(exists("C:\\Talvero"));
  EXPECT_FALSE(exists("C:\\run.bat"));
}

// Deletes outside the product folder are refused and the run goes on; a line the
// runner does not know stops it; nothing is expanded.
TEST(Batch, RefusesWhatTheTemplateCannotMean) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/WINDOWS/win.ini", "x"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/Kyr4_1/a.dat", "x"));
  // A file literally named %TEMP% shows whether the runner expands variables.
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/%TEMP%", "x"));
  // kept is the path that must survive the line, rc the expected result of the run.
  const struct {
    const char* line;
    const char* kept;
    int rc;
  } kCases[] = {
      {"del \"C:\\WINDOWS\\win.ini\"", "C:\\WINDOWS\\win.ini", 0},
      {"echo Y | del \"C:\\WINDOWS\\*.*\"", "C:\\WINDOWS\\win.ini", 0},
      {"del \"C:\\Talvero\\Gramport Vol.25\\Kyr4_1\\a.dat\"", "C:\\Talvero\\Gramport Vol.25\\Kyr4_1\\a.dat", 0},
      {"del \"C:\\Talvero\\Gramport Vol.25\\*.*\"", "C:\\Talvero\\Gramport Vol.25\\%TEMP%", 0},
      {"rmdir \"C:\\Talvero\\Gramport Vol.25\"", "C:\\Talvero\\Gramport Vol.25", 0},
      {"del \"C:\\Talvero\\Gramport Vol.25\\%TEMP%\" & del \"C:\\run.bat\"", "C:\\Talvero\\Gramport Vol.25\\%TEMP%", 1},
      {"deltree C:\\WINDOWS", "C:\\WINDOWS\\win.ini", 1},
  };
  for (const auto& c : kCases) {
    // The second line is a marker: run.bat disappears exactly when the run got past the first
    // line. The file is written anew for each case because the one before may have deleted it.
    writeBatch(sb, std::string(c.line) + "\r\ndel \"C:\\run.bat\"\r\n");
    EXPECT_EQ(runBatch("C:\\run.bat"), c.rc) << c.line;
    EXPECT_TRUE(exists(c.kept)) << c.line;
    EXPECT_EQ(exists("C:\\run.bat"), c.rc == 1) << c.line;  // refused deletes go on; unknown lines stop
  }
  // Alone on its line the same name is deleted, so the earlier case stopped because of the text
  // after its closing quote.
  writeBatch(sb, "del \"C:\\Talvero\\Gramport Vol.25\\%TEMP%\"\r\n");
  EXPECT_EQ(runBatch("C:\\run.bat"), 0);
  EXPECT_FALSE(exists("C:\\Talvero\\Gramport Vol.25\\%TEMP%"));
}

TEST(Batch, AGotoLoopGivesUpAfterThirtySeconds) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/gpuninst.exe", "x"));
  ASSERT_TRUE(setFileAttributes("C:\\Talvero\\Gramport Vol.25", FILE_ATTRIBUTE_READONLY));
  // With no del line the file stays and each pass jumps back. At 100 ms a jump, 300 pauses reach
  // the 30000 ms limit.
  writeBatch(sb, ":Repeat\r\nif exist \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\" goto Repeat\r\n");
  uint32_t start = clockMs();
  EXPECT_EQ(runBatch("C:\\run.bat"), 1);
  EXPECT_GE(clockMs() - start, 30000u);
  EXPECT_LT(clockMs() - start, 31000u);
}

// The process service runs a batch file in gpbat, in its working folder.
TEST(Batch, StartedThroughTheProcessService) {
  Sandbox sb;
  writeBatch(sb, "del \"\\run.bat\"\r\n");
  int pid = startProgram("C:\\run.bat", "", "C:\\");
  ASSERT_GT(pid, 0);
  // The wait must come before the file check, since the batch runs separately; it also hands back
  // the runner's result.
  EXPECT_EQ(waitProgram(pid), 0);
  EXPECT_FALSE(exists("C:\\run.bat"));
}
