#pragma once
// The canvas's 3D object strip and 3D template bar in the program: made with the canvas view, kept in
// step with the selection of its document, toggled by the canvas commands "Show &3D Object Properties"
// (41114) and "3D Template Properties" (41137) and removed with the canvas.

namespace kesto {

class CMfcglView;
class CObjectStripsView;
class MainWindow;
class ObjectPropertiesStrip;
class TemplateBarStrip;

void InstallObjectStrips(CMfcglView& view, MainWindow& window);
void CloseObjectStrips();
ObjectPropertiesStrip* GetObjectStrip();
TemplateBarStrip* GetTemplateBarStrip();
CObjectStripsView* GetObjectStripsView();

}  // namespace kesto
