/*
 * Packs host files into an FLD archive, lists the members of one, or writes a single member back
 * out. Packing builds the whole image in memory with FLDpack, while listing and extracting mount
 * the archive on a drive and go through the engine's slots, so members of a nested archive are
 * reached too. Host paths and console text are UTF-8 and names inside the archive are code page
 * 932, so names are converted on the way in and out.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fld.h"
#include "engine/bld.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/fldwriter.h"

namespace {

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a host archive through the engine's own reader: its folder becomes a spare
// drive letter for the run. The Windows prefix of that drive is returned in root.
bool openHostArchive(const std::string& hostPath, std::string& root, int& slots) {
  std::string win = dtMountHostFile(hostPath);
  if (win.empty()) return false;
  // The first three characters are the drive root, such as "E:\"; extract puts it before a wanted
  // name and lookupName cuts it off again.
  root = win.substr(0, 3);
  BLDselect(BLD_KYR4_1, BLD_FILES);
  slots = FLDopenArchive(win.c_str(), 0);
  return slots > 0;
}

std::string lookupName(const FldSlot& s, int i, const std::string& root) {
  // strnlen stops at 12 because a name that fills its field has no terminating zero.
  std::string name = std::string(s.prefix) + std::string(s.directory[i].name, strnlen(s.directory[i].name, 12));
  // A prefix "E:\in\" with the name "a.txt" gives "E:\in\a.txt", which is cut to "in\a.txt", the
  // form that extract accepts.
  if (name.compare(0, root.size(), root) == 0) name = name.substr(root.size());
  return name;
}

}  // namespace

int dtFld(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool fld pack OUT.fld FOLDERNAME FILE...  pack files (named by their file names;\n"
        "                                              FOLDERNAME may be \"\" or end in a backslash)\n"
        "disctool fld list IN.fld                      one line a member: name, offset, size\n"
        "disctool fld extract IN.fld NAME OUT          write one member (NAME as the games look it up)\n");
    return 0;
  }
  if (args.size() >= 3 && args[0] == "pack") {
    std::vector<FldMember> members;
    // The files start at index 3, after the command, the output path and the folder name.
    for (size_t i = 3; i < args.size(); i++) {
      FldMember m;
      m.name = plat::utf8ToCp932(baseName(args[i]));
      if (!dtReadFile(args[i], m.data)) return dtFail("cannot read " + args[i]);
      members.push_back(std::move(m));
    }
    std::vector<uint8_t> out;
    std::string err;
    if (!FLDpack(plat::utf8ToCp932(args[2]), std::move(members), out, &err)) return dtFail(plat::cp932ToUtf8(err));
    if (!dtWriteFile(args[1], out)) return dtFail("cannot write " + args[1]);
    return 0;
  }
  bool list = args.size() == 2 && args[0] == "list";
  bool extract = args.size() == 4 && args[0] == "extract";
  if (!list && !extract) return dtFail("usage: disctool fld pack OUT FOLDERNAME FILE... | list IN | extract IN NAME OUT");
  std::string root;
  int slots = 0;
  if (!openHostArchive(args[1], root, slots)) return dtFail(args[1] + " is not a readable FLD archive");
  if (list) {
    for (int s = 0; s < slots; s++) {
      const FldSlot* slot = FLDslot(s);
      for (int i = 0; i < slot->count; i++)
        std::printf("%s %u %u\n", plat::cp932ToUtf8(lookupName(*slot, i, root)).c_str(), slot->directory[i].offset,
                    slot->directory[i].size);
    }
    return 0;
  }
  std::string want = root + plat::utf8ToCp932(args[2]);
  // FLDfind tests one slot at a time, so a name missing from the outer archive can still be found
  // in a nested one. FLDopen then supplies the size that the buffer is made for.
  for (int s = 0; s < slots; s++) {
    int index;
    if (!FLDfind(want.c_str(), &index, s)) continue;
    uint32_t size = 0;
    plat::File* f = FLDopen(want.c_str(), &size);
    std::vector<uint8_t> data(size);
    size_t got = 0;
    // A short read counts as a failure, so no truncated member is written out.
    bool ok = f && plat::fileRead(f, data.data(), size, &got) && got == size;
    plat::fileClose(f);
    if (!ok) return dtFail("cannot read " + args[2] + " from " + args[1]);
    if (!dtWriteFile(args[3], data)) return dtFail("cannot write " + args[3]);
    return 0;
  }
  return dtFail(args[1] + " holds no " + args[2]);
}
