/*
 * Offers and runs the DirectX set-up through a chain of modal boxes and one dialog. The start-up
 * check reads the version words and, when a set-up is needed and agreed to, passes on to the
 * set-up proper. There the dialog's result packs the user's choices into bits, which become the
 * flag word of the set-up call, and that call's result picks the closing boxes and the restart
 * request.
 */
#include "menu/insdx.h"

#include "menu/mnustate.h"
#include "platform/dxsetup.h"
#include "platform/msgbox.h"

namespace {

using namespace plat;

const char kCaption[] = "Gramport menu version 2.00";
const char kAborted[] =
    "DirectXのセットアップを中止します。このままではゲームが動かない可能性があります。この場合、メニューからセットアップしてください。";

enum { ID_TEXT = 1009, ID_DISPLAY = 1034, ID_SOUND = 1035 };

// The full flag word already contains both driver bits: 0x10000 + 8 + 0x10.
constexpr uint32_t kAll = 0x10018, kDisplayDriver = 8, kSoundDriver = 0x10;

void note(const char* text) { messageBox(kCaption, text, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL); }
// Anything but OK counts as no.
bool ask(const char* text) {
  return messageBox(kCaption, text, MB_OKCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDOK;
}

}  // namespace

// Our layout; ids and texts as the program's own.
DlgTemplate INSdirectXTemplate() {
  const char face[] = "ＭＳ Ｐゴシック";
  DlgTemplate t{101, "Direct X  Setup", 240, 150, face, 9, {}};
  // Stays the first control, as the tests reach the text by index 0; its words are set when the
  // dialog opens.
  t.controls.push_back({ID_TEXT, DlgKind::Static, "", 8, 6, 224, 80});
  t.controls.push_back({ID_DISPLAY, DlgKind::CheckBox, "ﾃﾞｨｽﾌﾟﾚｲﾄﾞﾗｲﾊﾞを更新する", 8, 92, 160, 12});
  t.controls.push_back({ID_SOUND, DlgKind::CheckBox, "ｻｳﾝﾄﾞﾄﾞﾗｲﾊﾞを更新する", 8, 106, 160, 12});
  t.controls.push_back({1, DlgKind::DefButton, "ｲﾝｽﾄｰﾙ", 104, 128, 60, 16});
  t.controls.push_back({2, DlgKind::Button, "ｷｬﾝｾﾙ", 172, 128, 60, 16});
  return t;
}

intptr_t INSdirectXDlgProc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  if (message == WM_INITDIALOG) {
    dialogToForeground(d);
    setDlgItemText(d, ID_TEXT,
                   "DirectXをインストールします。パソコンによっては、ディスプレイ／サウンドドライバを更新すると、"
                   "Windowsの動作が不安定になる事があります。通常は更新しないでください。ただしパソコン本体やグラフィック／"
                   "サウンドカードのメーカーがDirectXでのドライバのアップデートを推奨している場合は、下の各チェックボックスに"
                   "マークをつけて、各ドライバを更新してください。ドライバに関しての質問は、各ハードウェアのメーカーや販売店に"
                   "問い合わせてください。");
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  // The low word of wParam is the control's id; the high word holds the notification code.
  int id = int(wParam & 0xFFFF);
  // Bit 0 says install, bit 1 the display driver, bit 2 the sound driver: with the display box
  // alone ticked the result is 3. Cancel's 0 can thus never be mistaken for an install without
  // drivers, which is 1.
  if (id == 1)
    endDialog(d, 1 | (isDlgButtonChecked(d, ID_DISPLAY) ? 2 : 0) | (isDlgButtonChecked(d, ID_SOUND) ? 4 : 0));
  if (id == 2) endDialog(d, 0);
  return 1;
}

// Starts from the full word and takes away each driver not ticked: result 3 keeps 8 and loses
// 0x10, giving 0x10008.
uint32_t INSdirectXFlags(int result) {
  uint32_t flags = kAll;
  if (!(result & 2)) flags &= ~kDisplayDriver;
  if (!(result & 4)) flags &= ~kSoundDriver;
  return flags;
}

int INScheckDirectX() {
  uint32_t first = 0, second = 0;
  directXVersion(&first, &second);
  // Bit 0 of the first word set means that no set-up is needed.
  if (first & 1) return 1;
  if (!ask("DirectXのセットアップが必要です。いますぐセットアップを開始しますか？")) {
    note(kAborted);
    return 0;
  }
  return INSsetupDirectX();
}

int INSsetupDirectX() {
  Hwnd owner = MNUstate().window;
  int chosen = int(dialogBox(INSdirectXTemplate(), owner, INSdirectXDlgProc));
  // Cancelling here returns 1, unlike a no to the question in INScheckDirectX, which returns 0.
  if (!(chosen & 1)) {
    note(kAborted);
    return 1;
  }
  int r = directXSetup(owner, "directx", INSdirectXFlags(chosen));
  // 0 is done with no restart needed, 1 is done but needing one, and any other value, negative
  // ones included, is a failure.
  if (r == 0) return 1;
  if (r != 1) {
    note("DirectXのセットアップに失敗しました。このままではゲームが動かない可能性があります。この場合、メニューからセットアップしてください。");
    return 0;
  }
  note("DirectX のインストールが無事に終了しました！\nGramportは、DirectXを使用しています。Gramportが正常に動作しない場合、"
       "ハードウェアメーカーからDirectXに対応した最新のデバイスドライバを入手して、このパソコンにインストールする事で問題が"
       "解決する事があります。最新のデバイスドライバの入手方法については、このパソコンのマニュアルを参照するか、"
       "ハードウェアメーカーにお問い合わせください。");
  if (!ask("DirectXを有効にするためには、一度再起動する必要があります。いますぐ再起動しますか？")) {
    note("Gramportを遊ぶためには、一度再起動してDirectXを有効にしてください。");
    return 1;
  }
  note("再起動しますので、起動中のアプリケーションをすべて終了してください。Windows再起動後にＣＤを再度セットし直して"
       "Gramportを起動してください。");
  // The system would end the menu; the restart is only asked for and the menu goes on.
  requestRestart();
  return 0;
}
