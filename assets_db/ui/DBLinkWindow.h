#pragma once
// The window of "DB Link" over its model: three sorted drop-down lists, the record box, the options
// and, in template mode, the template stepping and "&Apply".

#include <QDialog>

#include <cstdint>
#include <string>

#include "assets_db/DBLinkDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGroupBox;

namespace kesto {

class DBLinkWindow : public QDialog {
public:
  // The model's members and flags are set; the window runs its OnInitDialog.
  DBLinkWindow(CDBLinkDialog& model, QWidget* parent = nullptr);

  QComboBox* SourceBox() const { return m_source; }
  QComboBox* TableBox() const { return m_table; }
  QComboBox* FieldBox() const { return m_field; }
  QLineEdit* RecordEdit() const { return m_record; }
  QCheckBox* EnableBox() const { return m_enable; }
  QCheckBox* NumericBox() const { return m_numeric; }
  QSpinBox* DecimalsBox() const { return m_decimals; }
  QPushButton* ApplyButton() const { return m_apply; }
  QPushButton* PreviousButton() const { return m_previous; }
  QPushButton* NextButton() const { return m_next; }
  QLineEdit* TemplateEdit() const { return m_template; }

  void accept() override;

private:
  void Show();  // the model into the controls
  void Take();  // the controls into the model
  void Step(int code);

  CDBLinkDialog& m_model;
  bool m_showing = false;
  QComboBox* m_source = nullptr;
  QComboBox* m_table = nullptr;
  QComboBox* m_field = nullptr;
  QLineEdit* m_record = nullptr;
  QCheckBox* m_enable = nullptr;
  QCheckBox* m_numeric = nullptr;
  QSpinBox* m_decimals = nullptr;
  QGroupBox* m_templateGroup = nullptr;
  QLineEdit* m_template = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_apply = nullptr;
};

// Runs "DB Link" on a copy of a link and writes it back on OK; false on Cancel.
bool RunDBLinkWindow(std::string& dataSource, std::string& table, std::string& field, int32_t& record,
                     int32_t& settings, bool numericNotAllowed, QWidget* parent);

// Runs "DB Link" in template mode for the 2D template bar: `services.rebind` binds the dialog to the
// bar's current link (before it opens, and after each template step), "&Apply" and OK store into it and
// answer with `services.applyLink`, and the template arrows step with `services.stepTemplate`. False
// on Cancel (what "&Apply" stored stays).
bool RunTemplateDBLinkWindow(CDBLinkDialog::Services services, QWidget* parent);

}  // namespace kesto
