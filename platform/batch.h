#pragma once
// The batch runner that stands in for the command interpreter: it knows only the
// lines of the uninstaller's self-deleting batch file and deletes nothing but what
// they may name (files of the product folder and the batch file itself).
#include <string>

namespace plat {

// Whether a path is a product folder of the installed layout: a full Windows path
// ("X:\...") ending in "\Talvero\Gramport Vol.25" (without case), with no empty, "."
// or ".." level.
bool isProductFolderShape(const std::string& winPath);

// Runs a batch file (code page 932) line by line from its working folder: ":label",
// "del "P"", "if exist "P" goto label", "echo Y | del "DIR\*.*"", "rmdir "P"". Nothing
// is expanded. "del" removes one file directly in a product folder, or the batch file
// itself; the wildcard form removes the files directly in a product folder; "rmdir"
// removes an empty folder. A delete the rules refuse is a diagnostic and the run goes
// on; any other line stops it; a goto loop gives up after 30 s. Returns 0 when the
// file ran to its end, 1 when it stopped.
int runBatch(const std::string& winPath);

}  // namespace plat
