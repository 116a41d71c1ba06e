#pragma once
// The canvas's "2D Object Template" window in the program: made with the canvas view, kept in step with the
// selection of its document, shown and hidden by the canvas command Show 2D Object Properties and the
// "SHOW 2DOBJECT DLG" preference, and removed with the canvas.

namespace kesto {

class C2DObjectDialogWidget;
class CMfcglView;
class MainWindow;

void Install2DObjectDialog(CMfcglView& view, MainWindow& window);
void Close2DObjectDialog();
C2DObjectDialogWidget* Get2DObjectDialog();

}  // namespace kesto
