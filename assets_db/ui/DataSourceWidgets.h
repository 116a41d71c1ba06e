#pragma once
// The create and import dialogs of data sources and the editor of the user sources file on screen;
// what they check and do is their models' (assets_db/DataSourceDialogs.h).

class QWidget;

namespace kesto {

class CDSNCreateDialog;
class CDSNImportDialog;

// "Create Data Source": true after OK made the database.
bool RunCreateDataSourceDialog(CDSNCreateDialog& model, QWidget* parent = nullptr);
// "Import Data Source": true after OK accepted the file.
bool RunImportDataSourceDialog(CDSNImportDialog& model, QWidget* parent = nullptr);
// The user data sources file in a plain editor; written on OK when it is sound.
void RunUserSourcesEditor(QWidget* parent = nullptr);

}  // namespace kesto
