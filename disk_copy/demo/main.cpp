// fenwa-demo: an outside program of the disk copy library. It opens the one copy dialog as any caller
// does (construct, OpenDialog, GetOpenFileNameA, destroy) and reports on stdout when the dialog is up.
// Exit status 0 after the dialog ran, 2 when another copy dialog already holds the session's guard.

#include "disk_copy/CopyDlg.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void DemoCallback(char* text) {
  if (text) std::printf("callback: %s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kesto::fenwa::CCopyDlg dialog;
  // Runs inside the dialog's modal loop only, so it tells a watcher that the guard is held.
  QTimer::singleShot(0, [] {
    std::puts("Copy dialog open");
    std::fflush(stdout);
  });
  if (!dialog.OpenDialog(&DemoCallback)) {
    std::fputs("Another copy dialog is open.\n", stderr);
    return 2;
  }
  const std::string name = dialog.GetOpenFileNameA();
  if (!name.empty()) std::puts(name.c_str());
  return 0;
}
