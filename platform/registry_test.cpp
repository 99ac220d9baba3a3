/*
 * Checks the registry through its public functions and through the text file itself, each test in
 * the prefix of its own Sandbox. Calling regInit again stands for a program that starts later, as
 * it drops the handles and the tree and loads the file. Files written by hand check the parser and
 * the re-reading, and forked children check the lock between processes.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/testing.h"

using namespace plat;

namespace {

// The stored NUL is part of the returned text, so expected strings count it. The result <missing>
// also stands for a value of another type or of more than 256 bytes.
std::string getSz(HKey k, const std::string& name) {
  char buf[256];
  uint32_t size = sizeof buf, type = 0;
  if (regQueryValue(k, name, &type, buf, &size) != REG_OK || type != REG_SZ) return "<missing>";
  return std::string(buf, size);
}

// The registry as loaded from a file of this text; the handle of the key, 0 when none.
HKey loadedKey(const Sandbox& sb, const std::string& text, const std::string& key) {
  EXPECT_TRUE(writeHostFile(sb.prefix() + "/registry.txt", text));
  regInit(sb.prefix());
  HKey k = 0;
  return regOpenKey(HKEY_CURRENT_USER, key, &k) == REG_OK ? k : 0;
}

}  // namespace

TEST(Registry, CreateOpenAndValuesWithExactSizes) {
  Sandbox sb;
  HKey k;
  uint32_t disp = 0;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &k, &disp), REG_OK);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  uint8_t one = 7;
  uint32_t dw = 0xC000;
  EXPECT_EQ(regSetValue(k, "Capture", REG_BINARY, &one, 1), REG_OK);
  EXPECT_EQ(regSetValue(k, "DI_XHI", REG_DWORD, &dw, 4), REG_OK);
  // Five bytes: the four characters of C:\A and the NUL.
  EXPECT_EQ(regSetValue(k, "Path", REG_SZ, "C:\\A", 5), REG_OK);
  regCloseKey(k);

  HKey again;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\talvero\\systeminfo", &again, &disp), REG_OK);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(regQueryValue(again, "capture", &type, nullptr, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 1u);
  uint8_t small[2];
  // One byte is offered for a value of four: the call fails and puts 4 in size.
  size = 1;
  EXPECT_EQ(regQueryValue(again, "DI_XHI", &type, small, &size), REG_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(getSz(again, "path"), std::string("C:\\A\0", 5));
  EXPECT_EQ(regQueryValue(again, "nothing", &type, small, &size), REG_FILE_NOT_FOUND);
  EXPECT_EQ(regDeleteValue(again, "PATH"), REG_OK);
  EXPECT_EQ(getSz(again, "Path"), "<missing>");
  regCloseKey(again);
  HKey none;
  EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Nobody", &none), REG_FILE_NOT_FOUND);
}

TEST(Registry, EnumerationAndSubtreeDeletion) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1\\Config", &k, nullptr), REG_OK);
  regCloseKey(k);
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &k, nullptr), REG_OK);
  regCloseKey(k);
  HKey maker;
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Talvero", &maker), REG_OK);
  std::string name;
  // Subkeys come sorted by their names without case, gramport25 before systeminfo.
  EXPECT_EQ(regEnumKey(maker, 0, &name), REG_OK);
  EXPECT_EQ(name, "Gramport25");
  EXPECT_EQ(regEnumKey(maker, 1, &name), REG_OK);
  EXPECT_EQ(name, "SystemInfo");
  EXPECT_EQ(regEnumKey(maker, 2, &name), REG_NO_MORE_ITEMS);
  // A key with subkeys goes with everything below it.
  EXPECT_EQ(regDeleteKey(maker, "gramport25"), REG_OK);
  EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1", &k), REG_FILE_NOT_FOUND);
  // SystemInfo has moved up to index 0, so index 1 is past the end.
  EXPECT_EQ(regEnumKey(maker, 1, &name), REG_NO_MORE_ITEMS);
  EXPECT_EQ(regDeleteKey(maker, "gramport25"), REG_FILE_NOT_FOUND);
  regCloseKey(maker);
}

TEST(Registry, KeptInTheFileAndReadBack) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\FernelQuorra2nd", &k, nullptr), REG_OK);
  const std::string jp = "C:\\ソフト\\\"x\"\n";  // a trail byte 0x5C, a quote, a control byte
  regSetValue(k, "InstPath", REG_SZ, jp.c_str(), uint32_t(jp.size() + 1));
  uint8_t bin[3] = {0, 0xff, 0x5c};
  regSetValue(k, "", REG_BINARY, bin, 3);
  regCloseKey(k);

  std::string text;
  ASSERT_TRUE(readHostFile(sb.prefix() + "/registry.txt", text));
  // The header keeps the spelling given at creation, though lookups ignore case, as the lower-case
  // path below shows.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Talvero\\Gramport25\\FernelQuorra2nd]"), std::string::npos);

  regInit(sb.prefix());  // as a program starting later reads it
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "software\\talvero\\gramport25\\fernelquorra2nd", &k), REG_OK);
  EXPECT_EQ(getSz(k, "InstPath"), jp + std::string(1, '\0'));
  uint8_t got[3];
  uint32_t size = 3, type;
  EXPECT_EQ(regQueryValue(k, "", &type, got, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::memcmp(got, bin, 3), 0);
  regCloseKey(k);
}

TEST(Registry, SeesChangesOfAnotherProgram) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\A", &k, nullptr), REG_OK);
  // Written past the registry's own functions, as another program would. The handle k is older
  // than this text, so the query must notice the change and find the key again by its path.
  // Software has no header here and is created by the parser.
  ASSERT_TRUE(writeHostFile(sb.prefix() + "/registry.txt",
                            "[HKEY_CURRENT_USER\\Software\\A]\n\"V\"=dword:42\n"));
  uint32_t v = 0, size = 4;
  EXPECT_EQ(regQueryValue(k, "V", nullptr, &v, &size), REG_OK);
  EXPECT_EQ(v, 42u);
  regCloseKey(k);
}

TEST(Registry, AnEmptyValueInTheFileReadsAsNoBytes) {
  Sandbox sb;
  // Nothing after hex(3): makes a binary value of zero bytes.
  HKey k = loadedKey(sb, "[HKEY_CURRENT_USER\\A]\n\"V\"=hex(3):\n", "A");
  ASSERT_NE(k, 0u);
  uint8_t buf[4] = {7, 7, 7, 7};
  uint32_t type = 0, size = sizeof buf;
  EXPECT_EQ(regQueryValue(k, "V", &type, buf, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buf[0], 7);
  regCloseKey(k);
}

TEST(Registry, CorruptFileIsKeptAside) {
  Sandbox sb;
  // The header for X is valid, but one bad line rejects the whole file, so X isn't found either.
  EXPECT_EQ(loadedKey(sb, "[HKEY_CURRENT_USER\\X]\nthis is not a value\n", "X"), 0u);
  std::string kept;
  EXPECT_TRUE(readHostFile(sb.prefix() + "/registry.txt.corrupt", kept));
  EXPECT_NE(kept.find("this is not a value"), std::string::npos);
}

TEST(Registry, HandleOfADeletedKeyFails) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Gone", &k, nullptr), REG_OK);
  HKey sw;
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software", &sw), REG_OK);
  EXPECT_EQ(regDeleteKey(sw, "Gone"), REG_OK);
  uint32_t v = 1;
  // The handle still has its entry, but its path leads to no key. Neither this call nor the next
  // may bring the key back.
  EXPECT_NE(regSetValue(k, "X", REG_DWORD, &v, 4), REG_OK);
  EXPECT_NE(regCreateKey(k, "Sub", nullptr, nullptr), REG_OK);
  regCloseKey(k);
  regCloseKey(sw);
}

TEST(Registry, ANewRegistryHasTheSystemsStandardKeys) {
  Sandbox sb;
  HKey k;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &k), REG_OK);
  regCloseKey(k);
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", &k),
            REG_OK);
  EXPECT_EQ(getSz(k, "Programs"), std::string("C:\\WINDOWS\\Start Menu\\Programs\0", 31));
  regCloseKey(k);
}

// Programs started by one another share the prefix: values set by several processes at
// once all arrive, and the file stays readable.
TEST(Registry, ProcessesWritingAtOnceLoseNothing) {
  Sandbox sb;
  const int kChildren = 3, kWrites = 100;
  std::vector<pid_t> kids;
  for (int c = 0; c < kChildren; c++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child loads its own tree; from here on it shares just the files with the others.
      regInit(sb.prefix());
      int failures = 0;
      for (uint32_t i = 0; i < kWrites; i++) {
        HKey k;
        if (regCreateKey(HKEY_CURRENT_USER, "Software\\Race\\P" + std::to_string(c), &k, nullptr) != REG_OK) {
          failures++;
          continue;
        }
        if (regSetValue(k, "V" + std::to_string(i), REG_DWORD, &i, 4) != REG_OK) failures++;
        regCloseKey(k);
      }
      // The exit status carries the result, since a failed expectation in a child wouldn't reach
      // the parent's report. _exit also skips the destructor of sb, which the parent and the other
      // children still use.
      _exit(failures ? 1 : 0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Loads what the three children left: 300 values, V0 to V99 under each of P0, P1 and P2.
  regInit(sb.prefix());
  for (int c = 0; c < kChildren; c++) {
    HKey k;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Race\\P" + std::to_string(c), &k), REG_OK);
    for (uint32_t i = 0; i < kWrites; i++) {
      // Starts at a number no child wrote, so a query that stores nothing is noticed.
      uint32_t v = ~0u, size = 4;
      EXPECT_EQ(regQueryValue(k, "V" + std::to_string(i), nullptr, &v, &size), REG_OK) << c << " " << i;
      EXPECT_EQ(v, i);
    }
    regCloseKey(k);
  }
  // Children that start together may all find no file and add the standard keys; these must
  // survive the race too.
  HKey k;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &k), REG_OK);
  regCloseKey(k);
  struct stat st;
  // No process may have met a half-written file, which refresh would have set aside under this
  // name.
  EXPECT_NE(stat((sb.prefix() + "/registry.txt.corrupt").c_str(), &st), 0);
}
