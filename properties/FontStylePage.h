#pragma once
// The "Font" page of the properties window as state and rules: the faces of the system with their
// styles and underlined variants, the size, aspect, kerning, space width, leading, shears, rotation
// and filter of the style record, written into the properties document at once; Morvent and bitmap
// fonts the record names; the refusal of underline on rotated text; "&2D"/"&3D" and "&APPLY".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outside/mvttrans/MvtTrans.h"
#include "properties/FontCatalog.h"
#include "properties/StylePage.h"
#include "properties/StylePageLoader.h"
#include "platform/WinTypes.h"

namespace kesto {

class CStyleDoc;
class IFontSample;

inline constexpr const char* kUnderlineRotatedText = "Underline cannot be applied to rotated text.";
inline constexpr const char* kNoAvailableView = "No available view!";
inline constexpr uint32_t kApplyStyleToMainWindowMessage = 1129;

// What the page reaches of the program.
class IFontStylePageHost {
public:
  virtual ~IFontStylePageHost() = default;
  virtual void SetStatusText(const std::string& text) { (void)text; }
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) { (void)text, (void)caption; }
  virtual std::vector<std::string> TrueTypeFamilies() { return fonts::TrueTypeFamilies(); }
  virtual std::vector<FontStyleInfo> FamilyStyles(const std::string& face) { return fonts::FamilyStyles(face); }
  virtual int SpaceWidth(const LOGFONTA& font) { return fonts::SpaceWidth(font); }
  // "&2D"/"&3D": false without a canvas view.
  virtual bool SelectTextEntryMode(bool twoD) {
    (void)twoD;
    return false;
  }
  virtual void FlagCanvasView() {}
  // Message 1129 to the main window.
  virtual void SendApplyToMainWindow() {}
  // The page is its sheet's active page (or there is no sheet).
  virtual bool IsActivePage() const { return true; }
  // Whether the program's Morvent font set has the face loaded.
  virtual bool IsMorventFaceLoaded(const std::string& face) {
    return kesto::IsMorventFaceLoaded(GetProgramMorventFonts(), face);
  }
  // The TrueType character preview with a face and a character range; on OK true with the face and
  // range chosen there.
  virtual bool OpenCharacterPreview(std::string& face, int& firstChar, int& lastChar) {
    (void)face, (void)firstChar, (void)lastChar;
    return false;
  }
  // The preview's "&Add": the canvas view types one character (a wide one when asked); false without a
  // canvas view.
  virtual bool TypePreviewCharacter(int code, bool wide) {
    (void)code, (void)wide;
    return false;
  }
  // The character the canvas view is on (its current 3D character, or the one at the caret of its
  // current text window); -1 without one.
  virtual int32_t GetCurrentCharacter() { return -1; }
  // The preview's "A&pply": the active scene's style takes the face; false without a scene document.
  virtual bool ApplyPreviewFaceToScene(const std::string& face) {
    (void)face;
    return false;
  }
};

struct StyleBoxItem {
  std::string text;
  int32_t data = 0;  // weight × 65536 + italic
};

class CFontStylePage : public IStylePage, public IStyleFontPage {
public:
  static constexpr int kTemplate = 1578;

  explicit CFontStylePage(IFontStylePageHost* host = nullptr);
  ~CFontStylePage() override;

  void SetStyleDoc(CStyleDoc* doc) { m_doc = doc; }
  // ---- as the view's page loader loads and commits it ----
  void LoadFromDocument(CStyleDoc& document) override;
  void CommitToStyle(LOGFONTA& font, EFFPAR& effects) override;
  void SelectFace(const std::string& face) override { OnFaceSelected(face); }
  CStyleDoc* StyleDoc() const { return m_doc; }
  void SetSample(IFontSample* sample) { m_sample = sample; }

  // ---- the page's values ----
  LOGFONTA PageFont{};
  std::string FaceName;
  std::string StyleText;
  int Rotation = 0;
  int FontHeight = 10;
  double Aspect = 1.0;
  double HShear = 0, VShear = 0;
  int Kerning = 0, Leading = 0, SpaceWidth = 0;
  int FilterH = 0, FilterV = 0;
  int FirstChar = 32, LastChar = 255;
  bool TwoD = true;
  bool Modified = false;

  const std::vector<std::string>& FaceList() const { return m_faces; }
  const std::vector<StyleBoxItem>& StyleItems() const { return m_styles; }
  int SelectedStyle() const { return m_selectedStyle; }
  // True when the face box has the face selected (false: it shows the name as text).
  bool FaceSelected() const { return m_faceSelected; }

  // Runs after every change of the values (the window shows them again).
  std::function<void()> onRefresh;

  // ---- operations ----
  void OnInitDialog();
  void LoadFromStyle(bool update);
  void StoreToStyle();
  // The page's values into a style record (the underline rule is StoreToStyle's).
  void WriteStyle(LOGFONTA& font, EFFPAR& effects) const;
  void SetModeButtons(bool twoD) { TwoD = twoD; Refresh(); }
  void SetFaceName(const std::string& name);
  void SelectCurrentFace(bool fromDocument);
  void SelectStyle(int weight, int italic, bool underline);
  void BuildFont(bool measureSpace);
  static std::string StyleNameOf(const LOGFONTA& font);

  // ---- controls ----
  void OnFaceSelected(const std::string& face);
  void OnStyleSelected(int item);
  // The size track bar's scroll codes (SB_*), the position for thumb codes.
  void OnSizeScroll(int code, int position);
  void OnSizeEdit(double value);
  void OnRotationEdit(double value);
  void OnRotationSlider(double value);
  void OnAspect(double value) { Aspect = value; StoreToStyle(); }
  void OnHShear(double value) { HShear = value; StoreToStyle(); }
  void OnVShear(double value) { VShear = value; StoreToStyle(); }
  void OnKerning(double value) { Kerning = int(value); StoreToStyle(); }
  void OnLeading(double value) { Leading = int(value); StoreToStyle(); }
  void OnSpaceWidth(double value) { SpaceWidth = int(value); StoreToStyle(); }
  void OnFilterH(double value) { FilterH = int(value); StoreToStyle(); }
  void OnFilterV(double value) { FilterV = int(value); StoreToStyle(); }
  void OnApply();
  void On2D();
  void On3D();
  void OnSystemFontsChanged();
  // The keyboard's input language changed (also after a change of the system's fonts).
  void OnInputLangChange();
  // "&b": the TrueType character preview.
  void OnCharacterPreview();
  // The preview's face, applied as when the preview closes with OK.
  void ApplyPreviewFace(const std::string& face);
  // An asset dropped on the page (message 2028): kind, name and location of the browser's record.
  void OnAssetDropped(int kind, const std::string& name, const std::string& location);
  // The slider value that shows the rotation.
  double SliderValue() const { return 90.0 - Rotation; }

  // ---- IStylePage ----
  StylePage Kind() const override { return StylePage::Font; }
  std::string GetWindowText() const override { return m_window ? "Font" : ""; }
  bool WindowExists() const override { return m_window; }
  void CreateWindow() override;
  SIZE MeasureTemplate() const override { return GetStylePageInfo(StylePage::Font).templateSize; }
  uint32_t GetFlags() const override { return m_flags; }
  void SetFlags(uint32_t flags) override { m_flags = flags; }
  void OnSetActive() override;

private:
  void FillStyles(const std::string& face);
  void UpdateSample(bool force);
  void Refresh();
  void SetStatus(const std::string& text);

  IFontStylePageHost m_plainHost;
  IFontStylePageHost* m_host;
  CStyleDoc* m_doc = nullptr;
  IFontSample* m_sample = nullptr;
  std::vector<std::string> m_faces;
  std::vector<StyleBoxItem> m_styles;
  int m_selectedStyle = -1;
  bool m_faceSelected = false;
  bool m_window = false;
  bool m_active = false;
  uint32_t m_flags = 0;
};

}  // namespace kesto
