#pragma once
// The program's "2D Text Template" bar: made with the canvas view, hidden rather than destroyed, bound
// to the canvas's selected text window. The canvas reaches it through its view and element hosts
// (shown, hidden, the style it applied); message 1124 without a text applies the bar's settings to the
// field under the caret, and 32868 answers the bar's "Pickup" with the canvas's current font.

#include <cstdint>

struct EFFPAR;
struct LOGFONTA;

namespace kesto {

class CMfcglView;
class MainWindow;
class TemplateBarWindow;

void InstallTemplateBar(CMfcglView& view, MainWindow& window);
void CloseTemplateBar();
TemplateBarWindow* GetTemplateBarWindow();
// The bar's receiver of window messages (1198, 1209, 1210, the browser's drops 2028 and 1133).
uint32_t GetTemplateBarReceiver();

// ---- what the canvas's hosts forward ----
bool IsTemplateBarShown();
void ShowTemplateBar();
void HideTemplateBar();
// The style the canvas applied: the bar's font, and the field under the caret loaded into the bar.
void TemplateBarFollowStyle(const LOGFONTA& font, const EFFPAR* effects);
// The bar shows the canvas's current template field again (its settings and font as the field holds them).
void RefreshTemplateBar();
// The field under the caret of the canvas's text window takes the bar's settings; false when the
// bar's controls do not validate or there is no such field.
bool ApplyTemplateBarSettings(CMfcglView& canvas);

}  // namespace kesto
