#pragma once
// "Select Data Source" on screen: the list of the user data sources whose files are browser databases
// (name and file, sorted by name, the first selected), the buttons that make the selected one the
// browser's font source or message source, and those that create, import and delete sources and edit
// the user sources file. What each button does is the model's (assets_db/DataSourceDialogs.h).

#include <QDialog>
#include <string>

#include "assets_db/DataSourceDialogs.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kesto {

class DataSourceSelectDialog : public QDialog {
public:
  DataSourceSelectDialog(const std::string& font, const std::string& message, QWidget* parent = nullptr);
  void GetSources(std::string& font, std::string& message) const { m_model.GetSources(font, message); }
  CDSNSelectDialog& Model() { return m_model; }
  QTreeWidget* List() const { return m_list; }
  QPushButton* OkButton() const { return m_ok; }
  void SetFontSource();
  void SetMessageSource();
  // "&Create New..." and "&Import..." through their dialogs, then the list again.
  void CreateDataSource();
  void ImportDataSource();
  // "&Delete": the row index, or -1.
  int DeleteSelectedDataSource();

private:
  // The model's selection follows the list's current row, and the list shows the model's rows.
  void TakeSelection();
  void ShowRows();

  CDSNSelectDialog m_model;
  QTreeWidget* m_list = nullptr;
  QLabel* m_fontLabel = nullptr;
  QLabel* m_messageLabel = nullptr;
  QPushButton* m_ok = nullptr;
};

// The dialog run modally over the two names; true on OK with the chosen ones.
bool SelectBrowserDataSources(std::string& font, std::string& message, QWidget* parent = nullptr);

}  // namespace kesto
