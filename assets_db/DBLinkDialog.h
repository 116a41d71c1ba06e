#pragma once
// "DB Link": the operator picks data source, table and field of any data source and a record, and sets
// the link's options. Qt-free: the boxes are lists with a selection, the window in ui/ shows them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/DBLinkSettings.h"

namespace kesto {

class CDBLinkDialog {
public:
  // A sorted drop-down list.
  struct Box {
    std::vector<std::string> items;
    int selection = -1;
    void Clear() { items.clear(), selection = -1; }
    void Add(const std::string& item);  // keeps the items sorted without regard to case
    const std::string* Selected() const { return selection >= 0 ? &items[size_t(selection)] : nullptr; }
  };

  struct Services {
    std::function<std::vector<std::string>()> dataSources;  // none: the driver manager's
    std::function<void(const std::string&)> showMessage;
    // Template mode: the bar's answer to "apply the link" (1209), a step (1210, scroll code and
    // position), and its current template number; `rebind` points the members at the bar's link.
    std::function<int()> applyLink;
    std::function<void(int code, int position)> stepTemplate;
    std::function<int()> templateNumber;
    std::function<void(CDBLinkDialog&)> rebind;
  };

  static constexpr int kLineUp = 0, kLineDown = 1, kEndScroll = 8;

  explicit CDBLinkDialog(Services services);

  // The bound link; any may be null.
  std::string* m_pDataSource = nullptr;
  std::string* m_pTable = nullptr;
  std::string* m_pField = nullptr;
  int32_t* m_pRecord = nullptr;
  int32_t* m_pSettings = nullptr;
  bool m_templateMode = false;
  bool m_numericNotAllowed = false;

  void OnInitDialog();
  void FillDataSources();
  void ShowLink();
  void OnDataSourceChange();
  void OnTableChange();
  void OnNumeric();
  // Writes every bound member, or none: -1 while a bound box has no selection.
  int StoreLink();
  // True when the dialog may close; an incomplete link keeps it open with a message.
  bool OnOK();
  void OnApply() { StoreLink(); }
  void OnTemplateScroll(int code, int position);

  // The boxes as the window shows them.
  Box sources, tables, fields;
  std::string recordText;
  bool enable = false, numeric = false, numericEnabled = true, decimalsEnabled = false;
  int decimalPlaces = 0;
  int templateNumber = 0;
  bool UsesCursorLibrary() const { return m_useCursorLibrary; }
  const std::string& ConnectText() const { return m_connect; }

private:
  bool ListTables(const std::string& source);
  bool ListColumns(const std::string& source, const std::string& table);
  void Message(const std::string& text);
  void SelectSource(int index);
  void SelectTable(int index);

  Services m_services;
  uint8_t m_reserved = 0;
  std::string m_connect = "ODBC;";
  bool m_useCursorLibrary = false;
};

}  // namespace kesto
