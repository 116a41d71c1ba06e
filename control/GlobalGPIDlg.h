#pragma once
// "Configure Global GPIs": assigns message files (or message numbers) to GPI inputs. On a system with
// boards the inputs are the GPI manager's pins, given the global-file operation; otherwise they are the
// Quon device's global GPIs. The items are sorted by their text; the view shows them with a check box
// and an editable "File" column and writes its edits back before OK.

#include <string>
#include <vector>

namespace kesto {

class CDialogSabrGpioMgr;
class CQuonHardware;

class CGlobalGPIDlg {
public:
  static constexpr const char* kTitle = "Configure Global GPIs";
  static constexpr const char* kFileFilter = "Kesto Files (*.kst)|*.kst|All Files (*.*)|*.*||";

  struct Item {
    int number = 0;
    std::string text;  // column "GPI"
    std::string file;  // column "File"
    bool checked = false;
  };

  // `manager` and `quon` may be null.
  CGlobalGPIDlg(CDialogSabrGpioMgr* manager, CQuonHardware* quon);

  void OnInitDialog();
  // "Select File To Assign To GPI %d" for the item; empty for no item.
  std::string FileDialogTitle(int item) const;
  // The file chosen or typed in place for the item; nothing for no item.
  void SetFile(int item, const std::string& file);
  void OnOK();

  std::vector<Item>& Items() { return m_items; }
  int m_enable = 0;  // "&Enable Global GPIs"

private:
  bool HasBoardGpis() const;
  void FillFromManager();
  void FillFromQuon();
  void ApplyToQuon(const Item& item);

  CDialogSabrGpioMgr* m_manager;
  CQuonHardware* m_quon;
  std::vector<Item> m_items;
};

}  // namespace kesto
