#pragma once
// The About box's window: title, program folder, version line, and the KEIFlet grid below the
// "&KEIFlets..." button, which grows and shrinks the box.

class QWidget;

namespace kesto {

class CAboutDlg;

// Modal; `model` is prepared (OnInitDialog run).
void RunAboutDialog(QWidget* parent, CAboutDlg& model);

}  // namespace kesto
