// disctool cel: the 2D game's cel tables.
#include <cstdio>
#include <cstring>

#include "fernel2/gfx/dgl.h"
#include "tools/disctool/disctool.h"

int dtCel(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf("disctool cel list FILE    the records of a .cel table: x y width height hotspot\n");
    return 0;
  }
  if (args.size() != 2 || args[0] != "list") return dtFail("usage: disctool cel list FILE");
  std::vector<uint8_t> file;
  if (!dtReadFile(args[1], file)) return dtFail("cannot read " + args[1]);
  // Whole records only; odd bytes at the end are not read. An empty file gives n = 0 and so ends
  // in the missing end record message.
  size_t n = file.size() / sizeof(CelRecord);
  for (size_t i = 0; i < n; i++) {
    CelRecord c;
    std::memcpy(&c, &file[i * sizeof c], sizeof c);
    // A record whose position and size are all zero ends the table, whatever its hotspot holds. It
    // is not counted: two records before it print "2 records".
    if (c.x == 0 && c.y == 0 && c.width == 0 && c.height == 0) {
      std::printf("%zu records\n", i);
      return 0;
    }
    std::printf("%zu: %d %d %d %d hotspot %d %d\n", i, c.x, c.y, c.width, c.height, c.hotspotX, c.hotspotY);
  }
  return dtFail(args[1] + " has no end record");
}
