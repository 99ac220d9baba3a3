/*
 * Packs named byte blocks into one archive in memory: a header, a directory of 20-byte entries,
 * then the data back to back. The members are sorted first, because the duplicate check compares
 * only neighbours and the directory is written in that order. Each check runs before out is
 * touched, so a failed call leaves out as it was.
 */
#include "tools/writers/fldwriter.h"

#include <algorithm>

#include "engine/fld.h"

namespace {
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

bool FLDpack(const std::string& folderName, std::vector<FldMember> members, std::vector<uint8_t>& out,
             std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The header text area holds the name and its NUL.
  if (folderName.size() + 1 > FLD_MAX_HEADER - 20) return fail("folder name too long: " + folderName);
  for (const auto& m : members)
    if (m.name.empty() || m.name.size() > 12 || m.name.find('\0') != std::string::npos)
      return fail("member name must have 1 to 12 characters: " + m.name);
  std::stable_sort(members.begin(), members.end(), [](const FldMember& a, const FldMember& b) {
    return FLDcompare(a.name.c_str(), b.name.c_str()) < 0;
  });
  for (size_t i = 1; i < members.size(); i++)
    if (FLDcompare(members[i - 1].name.c_str(), members[i].name.c_str()) == 0)
      return fail("two members named " + members[i].name);
  // Rounds the header up to a multiple of 4: a 4-letter folder name needs 20 + 4 + 1 = 25 bytes
  // and gets 28.
  size_t header = (20 + folderName.size() + 1 + 3) & ~size_t(3);
  uint64_t total = header + 20 * members.size();
  for (const auto& m : members) total += m.data.size();
  if (total > 0xFFFFFFFFu) return fail("archive larger than 4 GB");
  out.assign(header + 20 * members.size(), 0);
  std::copy_n("FLDF0200", 8, out.begin());
  put32(out, 8, uint32_t(header));
  put32(out, 12, uint32_t(members.size()));
  std::copy(folderName.begin(), folderName.end(), out.begin() + 20);
  for (size_t i = 0; i < members.size(); i++) {
    size_t at = header + 20 * i;
    std::copy(members[i].name.begin(), members[i].name.end(), out.begin() + at);
    // The current end of out is where this member's data will start, so the offset has to be
    // stored before the insert below.
    put32(out, at + 12, uint32_t(out.size()));
    put32(out, at + 16, uint32_t(members[i].data.size()));
    out.insert(out.end(), members[i].data.begin(), members[i].data.end());
  }
  return true;
}
