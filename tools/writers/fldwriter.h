#pragma once
// Builds FLD archives: a header with the folder name, the directory sorted in the
// games' lookup order, then the members' data. A member named "*.fld" is stored as
// given, so nested archives are built by packing one archive into another.
#include <cstdint>
#include <string>
#include <vector>

struct FldMember {
  std::string name;  // 8.3, at most 12 characters
  std::vector<uint8_t> data;
};

// False (with a message) when a name is empty or longer than 12 characters, the
// folder name does not fit the header, or the archive would pass 4 GB.
bool FLDpack(const std::string& folderName, std::vector<FldMember> members, std::vector<uint8_t>& out,
             std::string* error = nullptr);
