#pragma once
// The operator's management of the browser's data sources as plain models: the list of user data
// sources whose files are browser databases ("Name", "Filename"), "Select Data Source" over it with
// its font and message sources, the create dialog (a new database from the blank template) and the
// import dialog (an existing browser database), the open-file check of browser databases, and the
// editor of the user sources file. Every question and warning goes through AskUser; the widgets in
// ui/ only show the boxes and buttons.

#include <functional>
#include <string>
#include <vector>

namespace kesto {

// A database file of the browser ends in this extension.
inline constexpr const char* kBrowserDatabaseExtension = ".db";

class CDataSourceListCtrl {
public:
  struct Row {
    std::string name, file;
  };
  // Whether an open browser uses the source as its font or message source (none: never).
  std::function<bool(const std::string& name)> inUse;

  // The user data sources whose files are browser databases, sorted by name; the first is selected.
  void Fill();
  // Trims the name (the caller's text too) and registers it on the file; the new row's index, or -1
  // after "Cannot configure data source!\n%s".
  int AddDataSource(std::string& name, const std::string& file);
  // Removes the selected source after the operator agreed, then, when asked, its file; never
  // "Browser", nor a source in use. The index of the row that was selected, or -1.
  int DeleteSelectedDataSource();
  std::string GetSelectedName() const;
  std::string GetSelectedFile() const;
  int GetSelectedIndex() const { return m_selected; }
  void Select(int index) { m_selected = index >= 0 && index < int(m_rows.size()) ? index : -1; }
  const std::vector<Row>& Rows() const { return m_rows; }

private:
  int Insert(Row row);

  std::vector<Row> m_rows;
  int m_selected = -1;
};

// True when a user data source of that name exists, without regard to case; shows "Data Source
// \"%s\" already exists" then.
bool IsDuplicateDataSource(const std::string& name);
// The name is one the installer can keep safely (letters, digits, blank, "_-."); warns when not.
bool CheckDataSourceName(const std::string& name);

// A folder for a new database: IDYES with `usable` when it exists or was created after asking
// "Create this directory?"; IDCANCEL when the operator cancelled.
int CheckFolder(const std::string& reference, const std::string& path, bool& usable);

class CDSNCreateDialog {
public:
  CDSNCreateDialog();  // the path box starts at the current directory
  std::string name, path;  // the two boxes

  // "...": the chosen folder goes into the path box; none shows "Cannot create directory".
  void OnBrowse(const std::string& folder);
  // OK: true when the database was made (the path is then the new file), false to stay open.
  bool OnOK();
  const std::string& GetName() const { return name; }
  const std::string& GetFile() const { return path; }
};

class CDSNImportDialog {
public:
  std::string name, file;  // the two boxes

  // "...": a chosen browser database goes into the file box, and its base name into an empty name
  // box (true: the focus moves to the name box).
  bool OnBrowse(const std::string& chosen);
  // OK: true for a new name on a browser database, false to stay open.
  bool OnOK();
  const std::string& GetName() const { return name; }
  const std::string& GetFile() const { return file; }
};

// The file-OK check of the open dialog for databases: the extension, then the content ("Invalid file
// type", "Invalid Kesto Database"); false refuses the file.
bool AcceptBrowserDatabaseFile(const std::string& path);

class CDSNSelectDialog {
public:
  CDSNSelectDialog(std::string font, std::string message) : m_font(std::move(font)), m_message(std::move(message)) {}
  // The create and import dialogs run modally (true on OK); "&Advanced..." opens the sources editor.
  std::function<bool(CDSNCreateDialog& dialog)> runCreate;
  std::function<bool(CDSNImportDialog& dialog)> runImport;
  std::function<void()> runAdvanced;

  // Fills the list (after its in-use test was set).
  void OnInitDialog();
  CDataSourceListCtrl& List() { return m_list; }
  bool OkEnabled() const { return !m_list.Rows().empty(); }
  // "Set &Font Source" and "Set &Message Source": the selected name, trimmed; nothing without one.
  void SetFontSource();
  void SetMessageSource();
  void OnCreate();
  void OnImport();
  int OnDelete() { return m_list.DeleteSelectedDataSource(); }
  void OnAdvanced() {
    if (runAdvanced) runAdvanced();
    OnInitDialog();
  }
  void GetSources(std::string& font, std::string& message) const {
    font = m_font;
    message = m_message;
  }
  const std::string& FontSource() const { return m_font; }
  const std::string& MessageSource() const { return m_message; }

private:
  CDataSourceListCtrl m_list;
  std::string m_font, m_message;
};

// The user sources file (what "&Advanced..." edits in place of the platform's manager).
class CUserSourcesEditor {
public:
  // The file of the user data sources; empty when none is set.
  static std::string File();
  // Its text (empty when it does not exist yet).
  std::string Load() const;
  // Writes the text in place of the file (through a file beside it, so a failure leaves the old one);
  // every section must name a source the installer can keep. False with the reason.
  bool Save(const std::string& text, std::string* error) const;
};

}  // namespace kesto
