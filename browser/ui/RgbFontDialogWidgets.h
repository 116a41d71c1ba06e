#pragma once
// The thin widgets of the RGB font dialogs ("Create RGB Font", "Font Browser" with its key list, "Add /
// Modify RGB Character") over the models of browser/RgbFontDialogs.h.

#include <QDialog>

#include "browser/RgbFontDialogs.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace kesto {

class CreateRGBFontWidget : public QDialog {
public:
  explicit CreateRGBFontWidget(CCreateRGBFontDialog& model, QWidget* parent = nullptr);
  void accept() override;

private:
  CCreateRGBFontDialog& m_model;
  QLineEdit* m_name;
  QComboBox* m_hotKey;
};

class AddModifyRGBCharWidget : public QDialog {
public:
  explicit AddModifyRGBCharWidget(CAddModifyRGBCharDialog& model, QWidget* parent = nullptr);
  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Show();
  CAddModifyRGBCharDialog& m_model;
  QLineEdit *m_key, *m_value, *m_alt, *m_path;
  bool m_showing = false;
};

class DisplayRGBFontWidget : public QDialog {
public:
  explicit DisplayRGBFontWidget(CDisplayRGBFont& model, QWidget* parent = nullptr);
  void accept() override;
  void reject() override;
  // Fills the key list widget from the model's items.
  void ShowKeyList();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void KeyListMenu(const QPoint& at);
  CDisplayRGBFont& m_model;
  QLineEdit *m_name, *m_keywords;
  QPlainTextEdit* m_comments;
  QComboBox* m_hotKey;
  QListWidget* m_keys;
};

// Makes the document's RGB font dialogs and the folder picker these widgets, run modally.
void InstallRgbFontDialogs();

}  // namespace kesto
