/*
 * Sends a page's edit code to the sink when one is set, otherwise to the owning view; with
 * neither, the code is dropped.
 */
#include "properties/StylePageModel.h"

#include "properties/StyleView.h"

namespace kesto {

void CStylePageModel::ReportEdit(LPARAM code) {
  if (m_sink) {
    m_sink(code);
    return;
  }
  if (m_owner != nullptr) m_owner->OnPageEdit(this, code);
}

}  // namespace kesto
