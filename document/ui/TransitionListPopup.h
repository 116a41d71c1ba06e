#pragma once
// The borderless pop-up of a node's transitions (hovering previews a transition, a click chooses it)
// and the file dialog with one check box under it.

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QListWidget>

#include <string>

#include "document/TransitionList.h"

namespace kesto {

class TransitionListPopup : public QDialog {
  Q_OBJECT
public:
  TransitionListPopup(CNode* node, CMouseOverListBox::Preview preview, QWidget* parent = nullptr);
  CDlgTransitionList& Model() { return m_model; }
  QListWidget* List() const { return m_list; }
  // Runs the pop-up beside the parent; the chosen name ("Default" when closed without a click).
  static std::string Choose(CNode* node, CMouseOverListBox::Preview preview, QWidget* parent);

private:
  CDlgTransitionList m_model;
  QListWidget* m_list;
};

class GenericFileDialog : public QFileDialog {
  Q_OBJECT
public:
  GenericFileDialog(CGenericFileDialog& model, QWidget* parent = nullptr);
  QCheckBox* CheckBox() const { return m_check; }

private:
  CGenericFileDialog& m_model;
  QCheckBox* m_check;
};

}  // namespace kesto
