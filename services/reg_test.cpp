/*
 * Exercises the registry services from outside. State is prepared through the REG setters or with
 * raw regCreateKey and regSetValue calls, then checked through the REG getters or by opening keys
 * directly. Every test makes a Sandbox, some of them one per case, and relies on it for a registry
 * with the standard keys and no values from earlier tests. The services report 1 for success and 0
 * for failure, so results are compared with these numbers.
 */
#include "services/reg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/testing.h"

using namespace plat;

namespace {

// Opens the key below HKCU only to learn whether it is there, and closes it at once so that no
// handle stays open during a later delete. An open that fails for another reason also counts as
// absent.
bool keyExists(const std::string& path) {
  HKey k;
  if (regOpenKey(HKEY_CURRENT_USER, path, &k) != REG_OK) return false;
  regCloseKey(k);
  return true;
}

// Writes a SystemInfo value with a type and size of the test's choice, which the REGsetSys
// functions do not offer. A failed ASSERT leaves only this helper; the calling test goes on.
void setRaw(const char* name, uint32_t type, const void* data, uint32_t size) {
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &k, nullptr), REG_OK);
  regSetValue(k, name, type, data, size);
  regCloseKey(k);
}

}  // namespace

// size is both capacity and result, so it is set again before each read; otherwise the next call
// would see the last text's length as its buffer size.
TEST(RegInstallRecord, PathsRoundTripWithTheirNul) {
  Sandbox sb;
  ASSERT_EQ(REGsetInstPath("FernelQuorra2nd", "C:\\Talvero\\Gramport Vol.25\\Fernel2"), 1);
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\Talvero\\Gramport Vol.25\\Fernel2\\Savedata"), 1);
  char buf[260];
  uint32_t size = sizeof buf;
  ASSERT_EQ(REGgetInstPath("FernelQuorra2nd", buf, &size), 1);
  EXPECT_STREQ(buf, "C:\\Talvero\\Gramport Vol.25\\Fernel2");
  // The path has 34 characters, so 35 bytes are reported.
  EXPECT_EQ(size, std::strlen(buf) + 1);
  size = 10;  // too small for the text
  EXPECT_EQ(REGgetSavePath("FernelQuorra2nd", buf, &size), 0);
  size = sizeof buf;
  // No record was written for this title, so the read fails.
  EXPECT_EQ(REGgetSavePath("Kyr4_1", buf, &size), 0);
  // The previous issue's record is read by its key path.
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport24\\FernelQuorra1st", &k, nullptr), REG_OK);
  // Six characters and the NUL make the 7 bytes.
  regSetValue(k, "SavePath", REG_SZ, "D:\\old", 7);
  regCloseKey(k);
  size = sizeof buf;
  EXPECT_EQ(REGgetSavePathAt("Software\\Talvero\\Gramport24\\FernelQuorra1st", buf, &size), 1);
  EXPECT_STREQ(buf, "D:\\old");
}

TEST(RegInstallRecord, OverlongPathsFailInsteadOfClaimingSuccess) {
  Sandbox sb;
  std::string longPath(300, 'a');
  EXPECT_EQ(REGsetInstPath("Kyr4_1", longPath.c_str()), 0);
  // The title id becomes part of the key path, so an overlong id has to fail even when the path
  // itself is short.
  std::string longId(260, 'b');
  EXPECT_EQ(REGsetSavePath(longId.c_str(), "C:\\x"), 0);
  // The refused path must not leave an empty record behind.
  EXPECT_FALSE(keyExists("Software\\Talvero\\Gramport25\\Kyr4_1"));
}

TEST(RegInstallRecord, DeleteSavePathKeepsARecordThatHoldsMore) {
  Sandbox sb;
  REGsetInstPath("Kyr4_1", "C:\\K");
  REGsetSavePath("Kyr4_1", "C:\\K\\Savedata");
  REGsetSavePath("FernelQuorra2nd", "C:\\F\\Savedata");
  // The install path still lives in this record, so only the value may go and the key must stay.
  EXPECT_EQ(REGdeleteSavePath("Kyr4_1"), 1);
  char buf[64];
  uint32_t size = sizeof buf;
  EXPECT_EQ(REGgetInstPath("Kyr4_1", buf, &size), 1);
  size = sizeof buf;
  EXPECT_EQ(REGgetSavePath("Kyr4_1", buf, &size), 0);
  // A record that held only its save path goes, the disc key stays for the other title.
  EXPECT_EQ(REGdeleteSavePath("FernelQuorra2nd"), 1);
  EXPECT_FALSE(keyExists("Software\\Talvero\\Gramport25\\FernelQuorra2nd"));
  EXPECT_TRUE(keyExists("Software\\Talvero\\Gramport25\\Kyr4_1"));
  // A title without a record counts as already deleted.
  EXPECT_EQ(REGdeleteSavePath("Nobody"), 1);
}

TEST(RegCleanUp, MakerKeyGoesWithTheLastTitleUnlessSomethingElseLives) {
  struct Case {
    const char* extraKey;  // a further subkey of the maker key, or null
    bool makerStays;
  } cases[] = {{nullptr, false}, {"Execute", false}, {"Other", true}};
  for (const auto& c : cases) {
    // A new Sandbox per case, because a key left from the case before, such as Other, would decide
    // whether the maker key stays.
    Sandbox sb;
    REGsetInstPath("Kyr4_1", "C:\\K");
    HKey k;
    // The record gets a subkey of its own, so deleting the title has to remove a tree and not just
    // one key.
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1\\Config", &k, nullptr), REG_OK);
    regCloseKey(k);
    // This creates SystemInfo, which alone does not keep the maker key alive: it goes with it, yet
    // survives when Other does.
    REGsetSysByte("DI_MOUSE", 1);
    if (c.extraKey) {
      ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, std::string("Software\\Talvero\\") + c.extraKey, &k, nullptr), REG_OK);
      regCloseKey(k);
    }
    EXPECT_EQ(REGdeleteTitle("Kyr4_1"), 1);
    EXPECT_FALSE(keyExists("Software\\Talvero\\Gramport25")) << (c.extraKey ? c.extraKey : "-");
    EXPECT_EQ(keyExists("Software\\Talvero"), c.makerStays) << (c.extraKey ? c.extraKey : "-");
    EXPECT_EQ(keyExists("Software\\Talvero\\SystemInfo"), c.makerStays);
    // The clean-up climbs no further than the maker key.
    EXPECT_TRUE(keyExists("Software"));
  }
}

TEST(RegCleanUp, AnotherTitleKeepsTheDiscKey) {
  Sandbox sb;
  REGsetInstPath("Kyr4_1", "C:\\K");
  REGsetInstPath("FernelQuorra2nd", "C:\\F");
  EXPECT_EQ(REGdeleteTitle("Kyr4_1"), 1);
  // The second record still needs the disc key above it.
  EXPECT_TRUE(keyExists("Software\\Talvero\\Gramport25\\FernelQuorra2nd"));
  EXPECT_EQ(REGdeleteTitle("NotThere"), 1);
}

TEST(RegUninstall, SecondRunReplacesTheEntry) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &k), REG_OK);
  // Takes away the parent key to show that REGsetUninstall fails without it and does not create
  // it.
  ASSERT_EQ(regDeleteKey(k, "Uninstall"), REG_OK);
  EXPECT_EQ(REGsetUninstall("C:\\x\\gpuninst.exe"), 0);  // a system without the uninstall key
  ASSERT_EQ(regCreateKey(k, "Uninstall", nullptr, nullptr), REG_OK);
  regCloseKey(k);
  ASSERT_EQ(REGsetUninstall("C:\\a\\gpuninst.exe"), 1);
  ASSERT_EQ(REGsetUninstall("C:\\b\\gpuninst.exe"), 1);
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gramport25", &k),
            REG_OK);
  char buf[64];
  uint32_t size = sizeof buf, type;
  ASSERT_EQ(regQueryValue(k, "UninstallString", &type, buf, &size), REG_OK);
  EXPECT_STREQ(buf, "C:\\b\\gpuninst.exe");
  size = sizeof buf;
  ASSERT_EQ(regQueryValue(k, "DisplayName", &type, buf, &size), REG_OK);
  EXPECT_STREQ(buf, "Gramport Vol.25 ｱﾝｲﾝｽﾄｰﾗｰ");
  EXPECT_EQ(size, std::strlen(buf) + 1);
  regCloseKey(k);
  // The entry written by the second run is the only one, so a single delete clears it.
  EXPECT_EQ(REGdeleteUninstall(), 1);
  EXPECT_NE(regOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gramport25", &k),
            REG_OK);
}

TEST(RegSystemInfo, OneByteValuesAndDefaults) {
  Sandbox sb;
  // Four known bytes stand behind the one-byte output, so a write that is too wide shows up in the
  // upper three.
  uint32_t wide = 0xAABBCCDD;
  EXPECT_EQ(REGgetSysByte("Capture", reinterpret_cast<uint8_t*>(&wide)), 0);
  ASSERT_EQ(REGsetSysByte("Capture", 0x101), 1);  // the low byte is stored
  EXPECT_EQ(REGgetCapture(reinterpret_cast<uint8_t*>(&wide)), 1);
  // On a little-endian machine the first byte is the low one: 0x101 is stored as 01, which
  // replaces DD and leaves AABBCC.
  EXPECT_EQ(wide, 0xAABBCC01u);  // only the one byte is written
  // A one-byte setting stored as a DWORD reads as missing.
  uint32_t dw = 1;
  setRaw("DI_KEYBOARD", REG_DWORD, &dw, 4);
  uint8_t b = 9;
  EXPECT_EQ(REGgetSysByte("DI_KEYBOARD", &b), 0);
  // The 9 set beforehand shows that a failed read leaves the output alone.
  EXPECT_EQ(b, 9);
  ASSERT_EQ(REGsetSysDword("DI_XLOW", 0x4000), 1);
  uint32_t x = 0;
  EXPECT_EQ(REGgetSysDword("DI_XLOW", &x), 1);
  EXPECT_EQ(x, 0x4000u);
}

// The inversion is done by the reader's expression, repeated in the loop: byte 0 gives flag 1,
// another byte gives 0, and a missing value counts as 1.
TEST(RegSystemInfo, DdModeIsStoredInverted) {
  Sandbox sb;
  struct Case {
    int stored;  // -1: missing
    int flag;
  } cases[] = {{-1, 1}, {0, 1}, {2, 0}, {7, 0}};
  for (const auto& c : cases) {
    // The cases share one Sandbox, so the missing case has to come first; each later one
    // overwrites the value.
    if (c.stored >= 0) REGsetSysByte("DDmode", uint32_t(c.stored));
    uint8_t byte = 0;
    int flag = REGgetSysByte("DDmode", &byte) ? (byte == 0) : 1;
    EXPECT_EQ(flag, c.flag) << c.stored;
  }
}

TEST(RegSystemInfo, VolumesNeedBothValues) {
  Sandbox sb;
  // Both start at 0, so the -1 checked below can only come from the call.
  int wave = 0, midi = 0;
  EXPECT_EQ(REGgetVolumes(&wave, &midi), 0);
  EXPECT_EQ(wave, -1);
  EXPECT_EQ(midi, -1);
  REGsetSysByte("WavVolume", 200);
  // The result is 0 although the wave volume was found and delivered; a caller can still use the
  // half that is not -1.
  EXPECT_EQ(REGgetVolumes(&wave, &midi), 0);
  EXPECT_EQ(wave, 200);
  EXPECT_EQ(midi, -1);
  REGsetSysByte("MidiVolume", 55);
  EXPECT_EQ(REGgetVolumes(&wave, &midi), 1);
  EXPECT_EQ(midi, 55);
}

TEST(RegLookups, MachineInfoAndProgramsFolder) {
  Sandbox sb;
  MachineInfo mi;
  // Without the machine description key the call fails.
  EXPECT_EQ(REGgetMachineInfo(&mi), 0);
  HKey k;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "Enum\\Root\\*PNP0C01\\0000", &k, nullptr), REG_OK);
  regSetValue(k, "MachineType", REG_SZ, "NEC PC-9801/9821", 17);
  regSetValue(k, "BusType", REG_SZ, "C98", 4);
  regCloseKey(k);
  // Filled with x so that an empty cpu text proves the call clears a field whose value is missing.
  std::memset(&mi, 'x', sizeof mi);
  ASSERT_EQ(REGgetMachineInfo(&mi), 1);
  EXPECT_STREQ(mi.machineType, "NEC PC-9801/9821");
  EXPECT_STREQ(mi.busType, "C98");
  EXPECT_STREQ(mi.cpu, "");
  char folder[260];
  EXPECT_EQ(REGgetProgramsFolder(folder), 1);  // a new registry has the standard folder
  EXPECT_STREQ(folder, "C:\\WINDOWS\\Start Menu\\Programs");
  ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", &k),
            REG_OK);
  // Only the value goes and its key stays, which must fail just the same.
  regDeleteValue(k, "Programs");
  regCloseKey(k);
  EXPECT_EQ(REGgetProgramsFolder(folder), 0);
}

// The cases show that quotes and arguments are cut off and that the extension matches in any
// letter case, while a program without a folder or with a .com extension gives 0.
TEST(RegLookups, BrowserCommands) {
  struct Case {
    const char* key;
    const char* command;
    int result;
    const char* path;
  } cases[] = {
      {"HTTP", "\"C:\\Program Files\\Plus!\\Microsoft Internet\\IEXPLORE.EXE\" -nohome", 1,
       "C:\\Program Files\\Plus!\\Microsoft Internet\\IEXPLORE.EXE"},
      {"ftp", "C:\\NETSCAPE\\netscape.Exe %1", 1, "C:\\NETSCAPE\\netscape.Exe"},
      {"HTTP", "browser.exe %1", 0, ""},
      {"HTTP", "C:\\tools\\view.com %1", 0, ""},
      {"gopher", ":x.exe", 0, ""},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    HKey k;
    ASSERT_EQ(regDeleteKey(HKEY_CLASSES_ROOT, "HTTP"), REG_OK);  // the new registry's stand-in
    ASSERT_EQ(regCreateKey(HKEY_CLASSES_ROOT, std::string(c.key) + "\\shell\\open\\command", &k, nullptr), REG_OK);
    regSetValue(k, "", REG_SZ, c.command, uint32_t(std::strlen(c.command) + 1));
    regCloseKey(k);
    char buf[256] = "";
    EXPECT_EQ(REGgetBrowser(buf, sizeof buf), c.result) << c.command;
    // After a failure the buffer's content is not checked, only the result.
    if (c.result) {
      EXPECT_STREQ(buf, c.path);
    }
  }
  // A new registry names the stand-in browser; without the key there is none.
  Sandbox fresh;
  char buf[256];
  EXPECT_EQ(REGgetBrowser(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\BROWSER.EXE");
  ASSERT_EQ(regDeleteKey(HKEY_CLASSES_ROOT, "HTTP"), REG_OK);
  EXPECT_EQ(REGgetBrowser(buf, sizeof buf), 0);
}

TEST(RegLookups, FirstBrowserKeyWithoutValueStopsTheSearch) {
  Sandbox sb;
  HKey k;
  ASSERT_EQ(regDeleteKey(HKEY_CLASSES_ROOT, "HTTP"), REG_OK);
  // This command key exists but gets no default value. The look-up settles on it and fails, so the
  // usable ftp command written below is not tried.
  ASSERT_EQ(regCreateKey(HKEY_CLASSES_ROOT, "HTTP\\shell\\open\\command", &k, nullptr), REG_OK);
  regCloseKey(k);
  ASSERT_EQ(regCreateKey(HKEY_CLASSES_ROOT, "ftp\\shell\\open\\command", &k, nullptr), REG_OK);
  regSetValue(k, "", REG_SZ, "C:\\a.exe", 9);
  regCloseKey(k);
  char buf[256];
  EXPECT_EQ(REGgetBrowser(buf, sizeof buf), 0);
}
