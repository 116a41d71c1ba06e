#pragma once
// "Select Data Source": the user data sources whose files are browser databases (name and file, sorted
// by name, the first selected), and the buttons that make the selected one the browser's font source or
// message source. The caller fills the two names before and reads them after OK.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kesto {

class DataSourceSelectDialog : public QDialog {
public:
  DataSourceSelectDialog(const std::string& font, const std::string& message, QWidget* parent = nullptr);
  void GetSources(std::string& font, std::string& message) const {
    font = m_font;
    message = m_message;
  }
  QTreeWidget* List() const { return m_list; }
  QPushButton* OkButton() const { return m_ok; }
  // "Set &Font Source" and "Set &Message Source": the selected source, trimmed; nothing without one.
  void SetFontSource();
  void SetMessageSource();
  // "&Delete": the selected source (never "Browser", nor one an open browser uses) after the operator
  // agrees, then, when asked, its file; OK stays enabled while rows remain. The row index, or -1.
  int DeleteSelectedDataSource();

private:
  std::string SelectedName() const;

  std::string m_font, m_message;
  QTreeWidget* m_list = nullptr;
  QLabel* m_fontLabel = nullptr;
  QLabel* m_messageLabel = nullptr;
  QPushButton* m_ok = nullptr;
};

// The dialog run modally over the two names; true on OK with the chosen ones.
bool SelectBrowserDataSources(std::string& font, std::string& message, QWidget* parent = nullptr);

}  // namespace kesto
