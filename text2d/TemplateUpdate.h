#pragma once
// The "Template Update" view: the operator retypes the texts of the template fields of the scene on
// the canvas, six rows at a time with a scroll bar over the rest, and "Apply" or "OK" writes them into
// the fields in fill order. Qt-free: the form in text2d/ui shows the rows and forwards edits, keys and
// scrolling; the services reach the canvas and the main frame. A row break inside a field is kept and
// typed as character 4.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

class CTemplateUpdateView {
public:
  static constexpr int kRows = 6;
  static constexpr const char* kTitle = "Template Update";
  static constexpr int32_t kDialogId = 331;
  static constexpr uint32_t kHintRefresh = 18;  // with high word 1
  static constexpr uint32_t kMsgRelayout = 1198;
  static constexpr char16_t kRowBreak = 4;
  static constexpr char16_t kFieldRowBreak = 13;
  static constexpr int kFontHeightMin = 12, kFontHeightMax = 36;
  static constexpr const char* kSettingsSection = "Template Update";

  // The three buttons stand on one line under the group box only with a button's height of room
  // below it and a box at least three buttons wide; otherwise they are hidden and the view scrolls.
  static bool ButtonsFit(int roomBelowBox, int boxWidth, int buttonWidth, int buttonHeight) {
    return roomBelowBox >= buttonHeight && boxWidth >= 3 * buttonWidth;
  }

  // The template fields of the current scene, in fill order.
  struct Fields {
    std::vector<std::u16string> texts;
    std::vector<std::string> names, numbers;
  };

  struct Services {
    // False without a scene document or a canvas view.
    std::function<bool(Fields* fields)> gatherFields;
    // The canvas fills the fields in order from the texts (row breaks as character 4).
    std::function<void(const std::vector<std::u16string>& texts)> fillFields;
    std::function<void()> recordMacro;
    // The translation mode shared with the canvas view (0 off, 1 on, 2 the next character only);
    // setting it also updates the status-bar pane.
    std::function<int()> translationMode;
    std::function<void(int mode)> setTranslationMode;
    // The main frame's translation table (characters 33 to 125).
    std::function<char16_t(char16_t ch)> mapCharacter;
    // The keyboard layout current when the view took the focus is put back.
    std::function<void()> restoreKeyboardLayout;
    std::function<bool()> isVisible;
    std::function<void()> closeFrame;
    // The rows show the model again; the focus goes to a row (with its whole text selected).
    std::function<void()> showRows;
    std::function<void(int row, bool selectAll)> focusRow;
  };

  struct Row {
    std::string name, number;
    std::u16string text;
    bool readOnly = true;
  };
  struct ScrollBar {
    int minimum = 0, maximum = 0, position = 0;
    bool upEnabled = false, downEnabled = false;
  };

  CTemplateUpdateView() = default;
  explicit CTemplateUpdateView(Services services) : m_services(std::move(services)) {}
  void SetServices(Services services) { m_services = std::move(services); }

  // Gathers the fields again and shows the first six.
  void Refresh();
  // The edit of a row reported itself modified with this text.
  void OnRowChanged(int row, const std::u16string& text);

  // ---- scrolling ----
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void Top();
  void Bottom();
  void Thumb(int position);
  // Tab and Shift+Tab in a row.
  void OnTab(int row, bool backward);

  // ---- buttons ----
  void Apply();
  void Ok();
  void Cancel();

  // ---- translation mode ----
  // Ctrl+= (the next character only) and Ctrl+- (on and off).
  void OnTranslateNext();
  void OnToggleTranslation();
  // A printable character typed: true with `out` set when the translation replaces it.
  bool TranslateCharacter(char16_t ch, char16_t* out);
  int TranslationMode() const { return m_translationMode; }

  // ---- the edit font ----
  // The start height: the stored one when it lies in range, else 12 for an English keyboard and 36
  // for any other.
  static int StartFontHeight(int stored, bool englishKeyboard);
  void SetFontHeight(int height);
  int FontHeight() const { return m_fontHeight; }

  // ---- what the form shows ----
  const std::array<Row, kRows>& Rows() const { return m_rows; }
  const ScrollBar& Scroll() const { return m_scroll; }
  int FieldCount() const { return int(m_edited.size()); }
  // The field shown in the top row and in the bottom row (the last shown).
  int FirstShown() const { return m_first; }
  int BottomField() const { return m_first + ShownCount() - 1; }
  const std::vector<std::u16string>& EditedTexts() const { return m_edited; }
  bool Changed() const { return m_changed; }
  // The field a row stands for, or -1 for an unused row.
  int FieldOfRow(int row) const;

  // Row breaks: 13 in a field becomes 4 in the rows, and back.
  static std::u16string ToRowText(std::u16string text);
  static std::u16string ToFieldText(std::u16string text);

private:
  int ShownCount() const;
  void ShowFrom(int first);
  void Focus(int row, bool selectAll = false);

  Services m_services;
  std::vector<std::u16string> m_gathered, m_edited;
  std::vector<std::string> m_names, m_numbers;
  std::array<Row, kRows> m_rows;
  ScrollBar m_scroll;
  int m_first = 0;
  bool m_changed = false;
  int m_translationMode = 0;
  int m_fontHeight = kFontHeightMin;
};

}  // namespace kesto
