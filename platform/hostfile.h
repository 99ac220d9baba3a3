#pragma once
// Whole-file replacement of a host file through a temporary file of its own and a
// rename, for the files the platform keeps on the host (the registry, the drive map)
// and for the Windows-path replacement of files.h.
#include <cstddef>
#include <string>

namespace plat {

// Replaces the whole host file with data: the temporary file is one of
// this write's own, a file without write permission is refused, the new file keeps
// the old one's mode, and the folder is flushed after the rename so that a power loss
// cannot bring the old file back. False with errno set when the old file is kept.
bool replaceHostFile(const std::string& host, const void* data, size_t n);

// The same written in pieces, for a file made as it is computed: begun (the temporary
// file made), written to, then finished (flushed and renamed over the file) or
// abandoned (the temporary file removed, the old file kept). A false return of begin
// or finish leaves nothing to abandon; errno is set as above.
struct HostReplacement {
  std::string host, tmp;
  int fd = -1;
};
bool hostReplaceBegin(HostReplacement& r, const std::string& host);
bool hostReplaceWrite(HostReplacement& r, const void* data, size_t n);
bool hostReplaceFinish(HostReplacement& r);
void hostReplaceAbandon(HostReplacement& r);

}  // namespace plat
