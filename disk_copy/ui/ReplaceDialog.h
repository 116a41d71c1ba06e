#pragma once
// "Confirm File Replace" as a modal Qt dialog: Yes (the default), Yes to All, No, Cancel.

#include "disk_copy/ConfirmReplaceDlg.h"

class QWidget;

namespace kesto::fenwa {

class ReplaceDialogPrompt : public ReplacePrompt {
public:
  explicit ReplaceDialogPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
  void Run(CConfirmReplaceDlg& dialog) override;

private:
  QWidget* m_parent;
};

}  // namespace kesto::fenwa
