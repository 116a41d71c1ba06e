#pragma once
// The modeless "Browse For Morvent Fonts" window over its model: the folder list with "&Browse..." and
// "&Refresh List", the report of font files (a click on a column header sorts it), a double click
// sends the file to the slot list.

#include <QDialog>
#include <memory>

#include "browser/MorventFontBrowse.h"

class QComboBox;
class QTreeWidget;

namespace kesto {

class MorventFontBrowseWidget : public QDialog {
public:
  MorventFontBrowseWidget(ReceiverId owner, QWidget* parent);
  ~MorventFontBrowseWidget() override;

  CMorventFontBrowseDialog& Model() { return m_model; }
  // Re-reads the folder list and the report from the model.
  void ShowModel();
  // Where message 0x7F2 asks for the selected folder.
  ReceiverId Receiver() const { return m_receiver; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void AddFolder(const QString& folder, bool browsed);
  void Browse();

  CMorventFontBrowseDialog m_model;
  QComboBox* m_folders = nullptr;
  QTreeWidget* m_report = nullptr;
  ReceiverId m_receiver = 0;
};

}  // namespace kesto
