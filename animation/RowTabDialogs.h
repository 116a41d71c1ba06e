#pragma once
// "Row Properties" and "Row Tabs Properties": the canvas's two small modal dialogs over the text model of
// a text window. The canvas hands each dialog the record it edits (a row's justification, or one tab
// stop of a row); loading copies the record into the controls and OK writes the controls back. The Qt
// views in ui/ only show them.

#include <array>
#include <cstdint>
#include <string>

namespace kesto {

// A row of the text model: 0 none, 1 left, 2 centre, 3 right.
struct TextRowRecord {
  int32_t justification = 0;
};

// A tab stop of a row: justification 0 none, 1 centre, 2 left, 3 right, 4 numeric, 5 decimal.
struct TextTabStopRecord {
  int32_t x = 0;
  int32_t justification = 0;
  int32_t column = 0;
  int32_t autoErase = 0;
};

struct DialogRadio {
  const char* text;
  int32_t value;
  int32_t id;
};

class C2DRowDialog {
public:
  static constexpr int32_t kDialogId = 321;
  static constexpr const char* kTitle = "Row Properties";
  static constexpr std::array<DialogRadio, 4> kRadios{{
      {"N&ONE", 0, 1936}, {"&Left", 1, 1938}, {"&Center", 2, 1937}, {"&Right", 3, 1939}}};

  // The canvas sets the row (and says which row it is) before it runs the dialog: the radios take the
  // row's justification.
  void SetRow(TextRowRecord* record, int32_t row = -1);
  int32_t GetRow() const { return m_row; }
  // The checked radio's value; -1 when none is (a justification the radios do not offer).
  int32_t justification = -1;
  // OK: the row takes the checked radio; with none checked it keeps its own. False without a row.
  bool OnOK();

private:
  TextRowRecord* m_record = nullptr;
  int32_t m_row = -1;
};

class C2DTabDialog {
public:
  static constexpr int32_t kDialogId = 320;
  static constexpr const char* kTitle = "Row Tabs Properties";
  static constexpr std::array<DialogRadio, 6> kRadios{{{"N&ONE", 0, 1930},
                                                        {"&Center", 1, 1933},
                                                        {"&Left", 2, 1932},
                                                        {"&Right", 3, 1931},
                                                        {"&Numeric", 4, 1934},
                                                        {"&Decimal", 5, 1956}}};
  static constexpr size_t kXPositionLimit = 4;

  // The canvas sets the tab stop (and says which row and tab it is): the controls take justification,
  // auto erase, the column and the x position, and the x position counts as not edited.
  void SetTab(TextTabStopRecord* record, int32_t row = -1, int32_t tab = -1);
  int32_t GetRow() const { return m_row; }
  int32_t GetTab() const { return m_tab; }

  int32_t justification = -1;
  bool autoErase = false;
  const std::string& ColumnText() const { return m_column; }
  const std::string& XText() const { return m_x; }
  // The edits take digits only (the x position at most four); false leaves the text as it was.
  bool EditColumn(const std::string& text);
  bool EditX(const std::string& text);
  bool XEdited() const { return m_xEdited; }
  // OK: justification and auto erase go back, the column is read with "%d", and the x position only when
  // its edit was changed while the dialog was open. False without a tab stop.
  bool OnOK();

  // Where the dialog was last shown, kept for the next time it opens.
  struct Placement {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool valid = false;
  };
  static void RecordPlacement(const Placement& placement);
  static Placement LastPlacement();

private:
  TextTabStopRecord* m_record = nullptr;
  int32_t m_row = -1, m_tab = -1;
  std::string m_column, m_x;
  bool m_xEdited = false;
};

}  // namespace kesto
