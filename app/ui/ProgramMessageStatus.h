#pragma once
// The program's "Message Status" bar and "Message Information" dialog. The bar is made once at
// start-up, hidden and floating, owned by the main window, shown and hidden by command 41112 in the
// View menu's "Toolbars" with its check mark.

namespace kesto {

class MainWindow;
class MsgStatusBarWidget;

MsgStatusBarWidget* InstallMessageStatusBar(MainWindow& window);
// Command 32893 "Message Info..." in the File menu: the "Message Information" dialog on the document.
void InstallMessageInfoCommand(MainWindow& window);
MsgStatusBarWidget* GetMessageStatusBar();

}  // namespace kesto
