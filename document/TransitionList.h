#pragma once
// The transition chooser: a list that selects the item under the pointer and previews the hovered
// transition on the node (CMouseOverListBox), the borderless pop-up of a node's transitions that
// returns the one clicked (CDlgTransitionList, "Default" until then), and the state of the file
// dialog with one check box (CGenericFileDialog). Qt-free: the windows (document/ui) show them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class CNode;

class CMouseOverListBox {
public:
  // The canvas shows the node again after a hovered transition became active.
  using Preview = std::function<void(CNode* node)>;

  void SetNode(CNode* node) { m_node = node; }
  CNode* GetNode() const { return m_node; }
  void SetPreview(Preview preview) { m_preview = std::move(preview); }
  void AddString(const std::string& text) { m_items.push_back(text); }
  const std::vector<std::string>& Items() const { return m_items; }
  int32_t GetCurSel() const { return m_selected; }
  // The pointer is over this item (-1: outside every item, which changes nothing).
  void OnMouseMove(int32_t item);

private:
  CNode* m_node = nullptr;  // not owned, no reference held
  Preview m_preview;
  std::vector<std::string> m_items;
  int32_t m_selected = -1;
};

class CDlgTransitionList {
public:
  static constexpr int32_t kDialogId = 10026;
  static constexpr int32_t kMinimumWidth = 75;
  static constexpr const char* kDefaultName = "Default";

  void SetNode(CNode* node) { m_node = node; }
  // Binds the node to the list and lists its transitions in name order.
  void OnInitDialog();
  CMouseOverListBox& List() { return m_list; }
  // The pop-up's rectangle beside a parent window: its right edge 3 pixels left of the parent's left
  // edge, its top at the parent's top, 3 pixels wider and taller than the list.
  RECT Placement(const RECT& parent, int32_t itemWidth, int32_t itemHeight) const;
  // A click on an item: its text becomes the chosen name and the pop-up ends with OK.
  void OnSelChange(int32_t item);
  bool IsEnded() const { return m_ended; }
  const std::string& GetChosenName() const { return m_chosen; }

private:
  CNode* m_node = nullptr;
  CMouseOverListBox m_list;
  std::string m_chosen = kDefaultName;
  bool m_ended = false;
};

class CGenericFileDialog {
public:
  static constexpr int32_t kTemplateId = 10081;
  static constexpr int32_t kCheckBoxId = 5291;
  static constexpr const char* kDefaultCheckText = "Check";

  CGenericFileDialog(bool openDialog, std::string defaultExtension, std::string fileName, std::string filter,
                     bool checkState, std::string checkText)
      : m_open(openDialog), m_extension(std::move(defaultExtension)), m_fileName(std::move(fileName)),
        m_filter(std::move(filter)), m_check(checkState),
        m_checkText(checkText.empty() ? std::string(kDefaultCheckText) : std::move(checkText)) {}

  bool IsOpenDialog() const { return m_open; }
  const std::string& GetDefaultExtension() const { return m_extension; }
  const std::string& GetFileName() const { return m_fileName; }
  void SetPathName(const std::string& path) { m_path = path; }
  const std::string& GetPathName() const { return m_path; }
  const std::string& GetFilter() const { return m_filter; }
  const std::string& GetCheckText() const { return m_checkText; }
  bool GetCheckState() const { return m_check; }
  // A click on the box reads it into the state.
  void OnCheckClicked(bool checked) { m_check = checked; }

private:
  bool m_open;
  std::string m_extension, m_fileName, m_filter;
  bool m_check;
  std::string m_checkText;
  std::string m_path;
};

}  // namespace kesto
