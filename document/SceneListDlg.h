#pragma once
// A small chooser: one name out of a list, in a combo box ("Select An Object Texture"). The caller
// fills the choices and may give a position; after OK the chosen text holds the combo box's text.
// Qt-free: the dialog (document/ui) shows it.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class CSceneListDlg {
public:
  static constexpr int32_t kDialogId = 433;
  static constexpr const char* kCaption = "Select An Object Texture";

  std::vector<std::string> choices;
  std::string chosen;
  RECT position{0, 0, 0, 0};

  // The dialog moves to the position (its size kept) only when the rectangle is not empty and its
  // left and top are not negative.
  bool MovesToPosition() const {
    return position.right > position.left && position.bottom > position.top && position.left >= 0 &&
           position.top >= 0;
  }
  void OnOK(const std::string& comboText) { chosen = comboText; }
};

}  // namespace kesto
