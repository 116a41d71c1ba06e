#pragma once
// The face and edge page ("2D Kelpa") of the properties window: the face and the up to six edges of
// the style record, each with its size, direction, type, fill (colour, ramp or texture), transparency
// and blur, written into the record at once; the font sample redrawn and the page marked modified after
// every change; cut, copy and paste of edges; "&APPLY" hands the style to the canvas.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "properties/StylePageLoader.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CStyleDoc;
class IFontSample;

inline constexpr const char* kSeventhEdgeRefusal = "A style holds at most six edges.";
inline constexpr const char* kEffectsStyleCaption = "2D Kelpa";
inline constexpr const char* kCannotReadTextureCaption = "Cannot read texture file";

// What the page reaches of the program.
class IEffectsStylePageHost {
public:
  virtual ~IEffectsStylePageHost() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption) { (void)text, (void)caption; }
  // Message 1129 to the main window (the canvas comes forward).
  virtual void SendApplyToMainWindow() {}
  // The colour dialog of the main window opened through the font bar (or the canvas) for the face or
  // the edges.
  virtual void OpenColourDialog(bool face) { (void)face; }
  // The fill button reset to an empty texture and clicked: the file the operator picked, empty when
  // none.
  virtual std::string PickTexture() { return {}; }
  // The selected component row, kept in the scene document of the style document.
  virtual void StoreSelectedRow(int row) { (void)row; }
  virtual bool IsActivePage() const { return true; }
};

// The one edge the page's clipboard holds.
struct EdgeClipboard {
  int size = 5, direction = 135, type = 2;
  COLORREF colour = 0;
  int transparency = 0, blur = 0;
  bool hasTexture = false, hasRamp = false;
  std::string texture;
  AnchorInformation ramp{};
  int drawingCase = 0;
};

class CEffectsStylePage : public CStylePageModel, public IStyleFontPage {
public:
  static constexpr int kTemplate = 114;
  enum FillKind { FillTexture = 1, FillSolid = 2, FillRamp = 3 };

  explicit CEffectsStylePage(CStyleView* owner = nullptr, IEffectsStylePageHost* host = nullptr);

  std::string Caption() const override { return kEffectsStyleCaption; }
  void SetStyleDoc(CStyleDoc* doc) { m_doc = doc; }
  CStyleDoc* StyleDoc() const { return m_doc; }
  void SetSample(IFontSample* sample) { m_sample = sample; }
  // The record the page edits (the style document's).
  EFFPAR* Record() const;

  // ---- IStyleFontPage ----
  void LoadFromDocument(CStyleDoc& document) override;
  void CommitToStyle(LOGFONTA& font, EFFPAR& effects) override { (void)font, (void)effects; }

  // ---- the values being edited ----
  int Direction = 0;
  int EdgeSize = 14;
  int EdgeType = 0;
  int Fill = FillSolid;
  COLORREF EdgeColour = 0;
  std::string FaceTexture, EdgeTexture;
  int FaceTransparency = 0, EdgeTransparency = 0;
  int FaceBlur = 0, EdgeBlur = 0;
  AnchorInformation EdgeRamp{};
  int EdgeDrawingCase = 0;
  // The fill button: its colour and texture path, which the view keeps in step with the button.
  COLORREF ButtonColour = RGB(255, 255, 255);
  std::string ButtonPath;
  // The last loading error of the fill button, for the "Cannot read texture file" message.
  std::string ButtonError;
  bool Modified = false;

  // ---- the controls' states ----
  const std::vector<std::string>& Rows() const { return m_rows; }
  int SelectedRow() const { return m_row; }
  std::string FillCaption() const { return m_row == 0 ? "Fill for Face" : "Fill for Edge"; }
  bool EdgeControlsEnabled() const { return m_row > 0; }
  bool AddEnabled() const { return m_rows.size() < 7; }
  bool NoneEnabled() const;
  bool CutCopyEnabled() const;
  bool PasteEnabled() const { return m_row > 0 && m_clipboard.has_value(); }
  const std::optional<EdgeClipboard>& Clipboard() const { return m_clipboard; }
  // The slider shows 90 − direction.
  int SliderValue() const { return 90 - Direction; }
  static const char* EdgeRowText(int type);

  // Runs after the controls changed (the view shows them again).
  std::function<void()> onRefresh;

  // ---- handlers ----
  void OnInitDialog();
  void OnComponentSelected(int row);
  void OnAdd();
  void OnCut();
  void OnCopy();
  void OnPaste();
  void OnDirectionSlider(int position);
  void OnDirectionEdit(int value);
  void OnEdgeSize(int value);
  void OnTransparency(int value);
  void OnBlur(int value);
  void OnEdgeType(int type);
  // "B&itmap" (true) or "Colo&r" (false).
  void OnFillKind(bool bitmap);
  // The fill button was clicked (the view has taken its colour, path or ramp into the page).
  void OnFillClicked();
  // Message 1241: a new texture for the selected component.
  void OnTextureFileMessage();
  // The fill button took a file (chosen or dropped): it becomes the selected component's texture.
  void OnTextureChosen(const std::string& path);
  // Message 2028: a colour-ramp change of the selected component.
  void OnRampChanged(const AnchorInformation& ramp, int drawingCase);
  // A ramp the colour dialog gave the style's face (face) or edges: taken as message 2028 when the page
  // shows that component; false when it shows another one.
  bool OnRampMessage(bool face, const AnchorInformation& ramp, int drawingCase);
  void OnApply();
  void OnSystemFontsChanged();
  void Reload(bool update);

  // ---- IStylePage ----
  void CreateWindow() override;
  void OnSetActive() override;
  bool HandlesEditCommand(uint32_t id) const override;
  bool CanEditCommand(uint32_t id) const override;
  void OnEditCommand(uint32_t id) override;
  bool OnSheetMessage(uint32_t message) override;

  // Forgets the program-wide first-ramp and had-ramp memories (tests).
  static void ResetFillMemories();

private:
  void WriteBack();
  void FillComponentList();
  void LoadFace();
  void LoadEdge(int edge);
  void LoadFill(int component);
  void StoreEdge(int edge);
  void NewEdgeValues();
  void UpdateSample(bool force);
  void Refresh();
  int Component() const { return m_row; }
  bool PickTextureFor(int component, bool forcePick);

  IEffectsStylePageHost m_plainHost;
  IEffectsStylePageHost* m_host;
  CStyleDoc* m_doc = nullptr;
  IFontSample* m_sample = nullptr;
  std::vector<std::string> m_rows{"Face"};
  int m_row = 0;
  std::optional<EdgeClipboard> m_clipboard;
  bool m_active = false;
};

}  // namespace kesto
