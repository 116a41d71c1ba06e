#pragma once
// The shell's boxes as Qt widgets: the message box every prompt goes through (placed where the
// "Animation Ready" prompt was left), the warning box and the modeless "Message Reading Error" box.

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>

#include "app/MessageBoxes.h"
#include "app/WarningBox.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kesto {

// Boxes cannot be seen without a screen (the off-screen platform): there they answer their default.
bool CanShowShellBoxes();

class QtBoxDisplay : public BoxDisplay {
public:
  ~QtBoxDisplay() override { delete m_notice.data(); }
  int Show(const std::string& text, const std::string& caption, unsigned style, const BoxPlacement* placement) override;
  // One modeless box that shows the latest such prompt; off-screen the line goes to the error output.
  void ShowWithoutWaiting(const std::string& text, const std::string& caption, unsigned style) override;
  SIZE ScreenSize() const override;

private:
  QPointer<QMessageBox> m_notice;
};

class WarningAllDialogView : public QDialog {
  Q_OBJECT
public:
  WarningAllDialogView(CWarningAllDialog& model, QWidget* parent = nullptr);
  QPushButton* Button(int id) const;
  QCheckBox* SkipBox() const { return m_skip; }
  QLabel* LinkLabel() const { return m_link; }
  QLabel* MessageLabel() const { return m_message; }

  // The box's run: its initialisation may end it at once (suppressed); otherwise modal, its result.
  // Off-screen no one can answer: the result of button 2.
  static int Run(CWarningAllDialog& model, QWidget* parent, bool modalSuppressorActive,
                 const std::function<void(const std::string&, COLORREF)>& statusPane);

private:
  CWarningAllDialog& m_model;
  QLabel* m_message = nullptr;
  QLabel* m_link = nullptr;
  QCheckBox* m_skip = nullptr;
  QPushButton* m_buttons[3] = {};
};

class MsgWarningDialogView : public QDialog {
  Q_OBJECT
public:
  static constexpr int kTextControl = 2021;
  MsgWarningDialogView(const QString& text, QWidget* parent);
  QString Text() const;

private:
  QLabel* m_text = nullptr;
};

}  // namespace kesto
