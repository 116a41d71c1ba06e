#pragma once
// A drop-down list shown from its model (texts with their item data, and the selected item), without
// telling anyone it changed.

#include <QComboBox>
#include <QSignalBlocker>

#include "platform/ChoiceList.h"

namespace kesto {

inline void FillCombo(QComboBox* combo, const ChoiceList& list) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto& [text, data] : list.items) combo->addItem(QString::fromStdString(text), data);
  combo->setCurrentIndex(list.selected);
}

}  // namespace kesto
