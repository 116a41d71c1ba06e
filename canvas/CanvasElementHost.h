#pragma once
// What the canvas's element commands need of the program around it: the 2D object dialog, the
// template dialog preference, a yes/no question and the properties window's style. Without one installed the
// dialogs are absent, every question answers No and there is no style to apply.

#include <string>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace kesto {

class ICanvasElementHost {
public:
  virtual ~ICanvasElementHost() = default;
  // The 2D object dialog: shown, hidden with its placement saved, and shown again.
  virtual bool Is2DObjectDialogVisible() const { return false; }
  virtual void Hide2DObjectDialog() {}
  virtual void Show2DObjectDialog() {}
  // The main frame's "SHOW 2DOBJECT DLG" and "SHOW TEMPLATE DLG" preferences.
  virtual bool GetShow2DObjectDlg() const { return false; }
  virtual void SetShow2DObjectDlg(bool on) { (void)on; }
  virtual bool GetShowTemplateDlg() const { return false; }
  virtual void SetShowTemplateDlg(bool on) { (void)on; }
  // The template bar shown (the view's own; hidden through the view host).
  virtual void ShowTemplateBar() {}
  // The template bar's Zeltrin check boxes (or its database-link check box) are cleared.
  virtual void ClearTemplateBarChecks(bool dbLink) { (void)dbLink; }
  // A question with a warning icon and Yes/No; true for Yes.
  virtual bool AskYesNo(const std::string& text) { (void)text; return false; }
  // The open properties document's style (font and effect record); false without one.
  virtual bool GetStyleDocFont(LOGFONTA* font, EFFPAR* effects) const { (void)font, (void)effects; return false; }
};

namespace canvas {
// The process-wide element host (not owned; none: the neutral answers).
void SetElementHost(ICanvasElementHost* host);
ICanvasElementHost& ElementHost();
}  // namespace canvas

}  // namespace kesto
