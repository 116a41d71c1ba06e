#pragma once
// The window of "Modify Animation Length": the scene's length in frames (and, beside it, the length it
// has now) and "Selected Objects Only" when objects are selected. OK takes the fields; the caller
// applies them.

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace kesto {

class CModifyAnimLength;
class CTimelineDoc;

class ModifyAnimLengthDialog : public QDialog {
public:
  explicit ModifyAnimLengthDialog(CModifyAnimLength& fields, QWidget* parent = nullptr);
  QSpinBox* LengthBox() const { return m_length; }
  QCheckBox* SelectedOnlyBox() const { return m_selectedOnly; }
  void accept() override;

private:
  CModifyAnimLength& m_fields;
  QSpinBox* m_length = nullptr;
  QCheckBox* m_selectedOnly = nullptr;
};

// Runs the dialog on the document's current scene and applies it; false when cancelled or nothing
// changed.
bool RunModifyAnimLength(CTimelineDoc& document, QWidget* parent);

}  // namespace kesto
