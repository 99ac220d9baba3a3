#pragma once
// A small disc of the 3D game for tests and people: the folder "Kyr4_1" with the four
// archives (the scripts in "Kyr4_1_s.fld", the launcher picture "grp\start.cnx" in
// "Kyr4_1_g.fld", two empty ones), made by our own writers.
#include <cstdint>
#include <string>
#include <vector>

struct KyrDiscFile {
  std::string name;             // in its archive's folder, such as "font00.cnx"
  std::vector<uint8_t> bytes;   // stored as given
};
struct KyrDisc {
  std::vector<uint8_t> startup;  // "seq\startup.cfs" unpacked (empty: none)
  std::vector<uint8_t> tables;   // "seq\seq_dat.cfs" unpacked (empty: none)
  std::vector<uint8_t> picture;  // "grp\start.cnx" unpacked (empty: none)
  std::vector<KyrDiscFile> graphics = {};  // more of "grp\"
  std::vector<KyrDiscFile> scripts = {};   // more of "seq\", unpacked (packed when written)
  std::vector<KyrDiscFile> maps = {};      // "map\" (block files), stored as given
};
// The two fonts "grp\font00.cnx" and "grp\font01.cnx" of the built-in glyph orders, drawn
// by the platform's text service; false when it has no font.
bool KYRaddFonts(KyrDisc& disc);

// The start-up script that yields once a logic frame for ever, or (quitAfter > 0)
// asks to quit in its quitAfter-th logic frame.
std::vector<uint8_t> KYRstartupScript(int quitAfter = 0);
// A data image of 17 entries, entry k the address of a word holding 0x100 + k.
std::vector<uint8_t> KYRdataTables(int entries = 17);
// The launcher picture: a 240x180 8-bit BMP of coloured bands.
std::vector<uint8_t> KYRlauncherPicture();
// Everything above.
KyrDisc KYRdefaultDisc();

// Writes hostDir/Kyr4_1 with the archives; false with a message on failure.
bool KYRwriteDisc(const std::string& hostDir, const KyrDisc& disc, std::string* error = nullptr);

// A slot file of the 3D game's save folder (SVD's slot numbering) that holds only its
// stamp: year, month, day, hour, minute, second. False with a message when there is no
// save folder or the file cannot be written.
bool KYRwriteSaveStamp(int slot, const int stamp[6], std::string* error = nullptr);
