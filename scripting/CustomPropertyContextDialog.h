#pragma once
// The built-in editor of one namespace of an element's custom properties: a grid of the namespace's
// values, one row per shown property sorted by name, edited on a working copy that Apply (and OK)
// write back to the element; Cancel leaves the element as it was. This is the dialog's model; the
// window around it lives in the user-interface layer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class CCustProps;
class CCustPropVal;
class CPrimitive;

class CCustomPropertyContextDialog {
public:
  // What the dialog ends with when its set has no property to show.
  static constexpr int kNothingToShow = 3;
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  enum class CellKind { Text, Combo, CheckBox, Script };
  struct Row {
    std::string name;     // the property's name in the set
    std::string display;  // column 0: the display name with its indentation
    std::string text;     // column 1
    CellKind kind = CellKind::Text;
    std::vector<std::string> choices;  // combo cells
    bool readOnly = false;
    int32_t type = 0;
  };

  // Edits a script text; true and the text replaced after OK.
  using ScriptEditor = std::function<bool(std::string& text)>;

  CCustomPropertyContextDialog(CPrimitive* element, int32_t commandId);
  ~CCustomPropertyContextDialog();

  // Makes the working copy and fills the rows; false when the dialog ended itself at once.
  bool Open();
  const std::string& Title() const { return m_namespace; }
  // The property rows (grid rows from 1; row 0 is the "Property" / "Value" header).
  const std::vector<Row>& Rows() const { return m_rows; }
  bool Ended() const { return m_result != 0; }
  int Result() const { return m_result; }

  // The grid's edit of a value cell: a check box toggles, a script cell opens the script editor,
  // other cells edit in place (false: the view opens its in-place editor).
  bool EditCell(size_t row, const ScriptEditor& editScript);
  // The text an in-place editor committed (the working value becomes that text).
  void CommitCellText(size_t row, const std::string& text);

  void Apply();
  void Ok();
  void Cancel();

private:
  void Fill();
  CCustPropVal* WorkingValue(size_t row) const;

  CPrimitive* m_element;
  int32_t m_commandId;
  std::string m_namespace;
  std::unique_ptr<CCustProps> m_working;
  std::vector<Row> m_rows;
  int m_result = 0;
};

// Up to 20 characters of the text, stopping before the first that is not printable.
std::string ScriptCellText(const std::string& text);

}  // namespace kesto
