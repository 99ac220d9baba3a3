#include "uninstall/uni.h"

#include <cstdio>
#include <vector>

#include "menu/instree.h"
#include "menu/ttl.h"
#include "platform/batch.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "services/reg.h"

const char* const kUniCaption = "Gramport ｱﾝｲﾝｽﾄｰﾗｰ";
const char* const kUniBatchPath = "\\TalveroGramportUninstall.bat";

namespace {

const char kTemplate[] =
    ":Repeat\r\ndel \"%s\"\r\nif exist \"%s\" goto Repeat\r\necho Y | del \"%s\"\r\nrmdir \"%s\"\r\nrmdir \"%s\"\r\n"
    "%sdel \"%s\"\r\n";

std::string gSelf;
// The levels of the base above the own product folder's maker folder that the
// installer made after asking: the batch removes them after the maker folder.
int gMadeLevels = 0;
// The product folders the records named at start: the only folders the batch may empty.
std::vector<std::string> gProducts;

std::string uninstallString() {
  plat::HKey k;
  if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gramport25",
                       &k) != 0)
    return {};
  char buf[260] = {};
  uint32_t type = 0, size = sizeof buf - 1;
  long rc = plat::regQueryValue(k, "UninstallString", &type, buf, &size);
  plat::regCloseKey(k);
  return rc == 0 && type == plat::REG_SZ ? std::string(buf) : std::string();
}

void remember(const std::string& product) {
  if (!product.empty()) gProducts.push_back(product);
}

bool isRecordedProduct(const std::string& folder) {
  if (!plat::isProductFolderShape(folder)) return false;
  for (const std::string& p : gProducts)
    if (plat::equalNoCase(p, folder)) return true;
  return false;
}

int box(uint32_t style, const char* fmt) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, kInsProduct);
  return plat::messageBox(kUniCaption, text, style | plat::MB_SYSTEMMODAL);
}

}  // namespace

std::string UNIbatchText(const std::string& selfPath, const std::string& batchPath, int madeLevels) {
  std::string folder = INSparentFolder(selfPath);
  std::string parent = INSparentFolder(folder);
  std::string wildcard = folder + "\\*.*";
  std::string base;
  std::string level = parent;
  for (int i = 0; i < madeLevels && (level = INSparentFolder(level)).size() >= 4; i++)
    base += "rmdir \"" + level + "\"\r\n";
  std::vector<char> text(sizeof kTemplate + base.size() +
                         6 * (selfPath.size() + folder.size() + batchPath.size() + 8));
  int n = std::snprintf(text.data(), text.size(), kTemplate, selfPath.c_str(), selfPath.c_str(), wildcard.c_str(),
                        folder.c_str(), parent.c_str(), base.c_str(), batchPath.c_str());
  return std::string(text.data(), size_t(n));
}

int UNImain(const std::string& selfPath) {
  TTLinitTables();
  TTLreadInstallState();
  std::string registered = uninstallString();
  gSelf = selfPath.empty() ? registered : selfPath;
  gProducts.clear();
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++) {
    if (t->instPath[0]) remember(INSparentFolder(t->instPath));
    if (t->savePath[0]) remember(INSparentFolder(INSparentFolder(t->savePath)));
  }
  remember(INSparentFolder(registered));
  // Asked now: the note goes with the last record.
  gMadeLevels = INSlevelsAbove(INSparentFolder(gSelf), 1) - 1;
  INSsetKeptFile(gSelf.c_str());
  if (TTLinstalledCount() == 0 && TTLsaveCount() == 0) {
    box(plat::MB_OK | plat::MB_ICONEXCLAMATION, "「%s」のゲームはインストールされていません。");
    return 0;
  }
  if (box(plat::MB_OKCANCEL | plat::MB_ICONQUESTION, "「%s」のゲームをすべてアンインストールします。よろしいですか？") !=
      plat::IDOK)
    return 0;
  UNIremoveAll();
  box(plat::MB_OK, "「%s」をアンインストールしました。");
  return 0;
}

int UNIremoveSave(int row) {
  TitleRecord& t = TTLtitles()[row];
  INSdeleteTree(t.savePath);
  if (!t.instPath[0]) INSremoveLevelsAbove(t.savePath, INSlevelsAbove(t.savePath, 3));
  REGdeleteSavePath(t.titleId);
  return 1;
}

void UNIremoveAll() {
  TitleRecord* rows = TTLtitles();
  if (rows[0].title) {
    for (int r = 0; r < kTtlTitles && rows[r].title; r++)
      if (rows[r].savePath[0]) UNIremoveSave(r);
  }
  int installed = TTLinstalledCount();
  for (int r = 0; r < kTtlTitles && rows[r].title; r++) {
    TitleRecord& t = rows[r];
    if (!t.instPath[0]) continue;
    int madeLevels = INSlevelsAbove(t.instPath, 2) - 2;
    INSdeleteTree(t.instPath);
    INSdeleteShortcut(kInsGroup, t.title);
    std::string product = INSparentFolder(t.instPath);
    if (--installed == 0) {
      INSdeleteTree(product.c_str());
      INSdeleteShortcut(kInsGroup, kInsUninstallerName);
      REGdeleteUninstall();
    }
    // The maker folder and the base's made levels above it. Run from the product
    // folder, they are not empty yet: the batch takes them.
    INSremoveLevelsAbove(product, 1 + madeLevels);
    REGdeleteTitle(t.titleId);
  }
  TTLsetCounts(installed < 0 ? 0 : installed, 0);
  UNIselfDelete();
}

void UNIselfDelete() {
  std::string folder = INSparentFolder(gSelf);
  // Run from anywhere else, the batch's wildcard line would empty that folder.
  if (!isRecordedProduct(folder)) {
    plat::debugOut("UNIselfDelete : " + gSelf + " is not in the product folder, left in place");
    return;
  }
  std::string text = UNIbatchText(gSelf, kUniBatchPath, gMadeLevels);
  if (!plat::writeFileReplacing(kUniBatchPath, text.data(), text.size())) {
    plat::debugOut("UNIselfDelete : cannot write the batch file");
    return;
  }
  // The batch waits in its loop until this program has ended and its file can go.
  if (plat::startProgram(kUniBatchPath, "", "\\") < 0) plat::debugOut("UNIselfDelete : cannot start the batch file");
}
