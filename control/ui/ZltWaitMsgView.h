#pragma once
// The window of the Zeltrin wait dialog: caption "Zeltrin", the text "Waiting for External Update
// (R cmd)", Cancel, and the two hidden, disabled buttons "From File..." and "From Clipbrd".

#include "control/ZltWaitMsgDialog.h"

class QWidget;

namespace kesto {

class ZltWaitMsgView : public IZltWaitView {
public:
  explicit ZltWaitMsgView(QWidget* parent) : m_parent(parent) {}
  int RunModal(CZltWaitMsgDialog& dialog) override;

private:
  QWidget* m_parent;
};

}  // namespace kesto
