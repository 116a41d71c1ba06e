#pragma once
// The 3D template: a line-oriented text made of 3D characters. The template draws no geometry of its
// own; each character is a 3D character element on a child node of the template's node. The template
// keeps the text as character codes, a prototype character whose appearance new characters take, the
// caret and justification used while the operator types, a database link and the animate switch that
// decides whether the characters are separate, selectable nodes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/CharacterPrimitive.h"
#include "scene/DrawingServices.h"

namespace kesto {

class ICanvasView;
class INodeDocument;

class C3DTemplate : public CPrimitive, public ITemplateDraw {
public:
  static constexpr int32_t kRecordVersion = 5;
  // The canvas's row shifts arrive as this value: the caret row moves (NudgeRow) by kRowNudgeStep.
  static constexpr int32_t kRowShiftValue = 31;
  static constexpr double kRowNudgeStep = 0.01;

  C3DTemplate();
  ~C3DTemplate() override;

  // ---- element operations ----
  bool Is3DTextElement() const override { return true; }
  int32_t GetPartCount() const override { return 3; }
  void GetExtent(double* width, double* height) override { GetSize(width, height); }
  // Width and height are both the x extent.
  void GetSize(double* width, double* height) const;
  void Serialize(Archive& ar) override;
  void CollectFileNames(std::vector<std::string>* names) override;
  void RegisterName(std::map<std::string, CPrimitive*>* names) override;
  // A data link names the template's prototype character.
  bool FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) override;
  bool DrawSelection(void* device) override;
  int32_t RenderTemplate(const FrameValues* values, int32_t frame, int32_t field) override;
  // The template's own draw: its characters, while the scene does not draw them (a glow's source pass).
  void Draw(const FrameValues* values, void* context, int32_t flags) override;

  // Attributes: set on every child character, then on the prototype (the prototype's answer); read from
  // the prototype, but the polygon count sums the children and transparency is the template node's.
  bool SetObjectValue(int32_t id, int32_t part, void* value, int32_t layer) override;
  bool SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t layer) override;
  bool SetTextValue(int32_t id, int32_t part, const char* value, int32_t layer) override;
  bool SetIntValue(int32_t id, int32_t part, int32_t value, int32_t layer) override;
  bool SetDoubleValue(int32_t id, int32_t part, double value, int32_t layer) override;
  bool GetObjectValue(int32_t id, int32_t part, void** out, int32_t layer) override;
  bool GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t layer) override;
  bool GetTextValue(int32_t id, int32_t part, std::string* out, int32_t layer) override;
  bool GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t layer) override;
  bool GetDoubleValue(int32_t id, int32_t part, double* out, int32_t layer) override;
  bool SetObjectValue(int32_t id, int32_t part, void* value) override { return SetObjectValue(id, part, value, 0); }
  bool GetObjectValue(int32_t id, int32_t part, void** out) override { return GetObjectValue(id, part, out, 0); }
  bool SetFlagValue(int32_t id, int32_t part, uint8_t value) override { return SetFlagValue(id, part, value, 0); }
  bool SetTextValue(int32_t id, int32_t part, const char* value) override { return SetTextValue(id, part, value, 0); }
  bool SetIntValue(int32_t id, int32_t part, int32_t value) override { return SetIntValue(id, part, value, 0); }
  bool SetDoubleValue(int32_t id, int32_t part, double value) override { return SetDoubleValue(id, part, value, 0); }
  bool GetFlagValue(int32_t id, int32_t part, uint8_t* out) override { return GetFlagValue(id, part, out, 0); }
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override { return GetTextValue(id, part, out, 0); }
  bool GetIntValue(int32_t id, int32_t part, int32_t* out) override { return GetIntValue(id, part, out, 0); }
  bool GetDoubleValue(int32_t id, int32_t part, double* out) override { return GetDoubleValue(id, part, out, 0); }

  bool IsAnimateMode() const { return animate != 0; }
  // Whether the scene graph lists the template's character nodes: only while they animate one by one
  // (animate-elements mode); otherwise they are the template's own letters and are not listed.
  virtual bool ListsChildNodes() const { return IsAnimateMode(); }
  bool HasMovieTexture() { return prototype->HasMovieTexture(); }

  // ---- the template draw of the scene ----
  bool DrawsPartsItself() const override { return selfDraw != 0; }
  void SetCharactersDrawnByScene(bool on) override { selfDraw = on ? 1 : 0; }
  void SetGleam(bool on) override { gleam = on ? 1 : 0; }
  bool IsGleaming() const override { return gleam != 0; }
  void AdvanceMovie() override;

  // ---- text ----
  // The codes in order; without `ansi` each code's low 16 bits are one UTF-16 unit, with it each low
  // byte is read as Windows-1252 (the byte itself when that gives nothing). Codes giving 0 add nothing.
  std::u16string GetTextBstr(bool ansi) const;
  // RTF given to a template is not taken: E_NOTIMPL for text in memory (source 1), E_POINTER without
  // text, E_INVALIDARG for any other source.
  HRESULT SetRtfText(int32_t source, const char* text);
  // Replaces the whole text (data links, template updates, automation): an unchanged text does nothing;
  // otherwise the characters go and the new text is typed as the operator would, each unit a character
  // of the prototype's font ("\r" a new row, " " a space). With `ansi` each unit is first taken as
  // one Windows-1252 byte (units without one are skipped). False when nothing changed.
  bool SetText(const std::u16string& text, bool ansi);
  CFontData* GetFontData() const { return prototype->GetFontData(); }
  void SetFont(CFontData* font);
  // The first character gives its appearance to the prototype; later ones take the prototype's.
  void CopyAppearance(CCharacterPrimitive* character);
  void SetAnimateMode(bool on);
  // The template that is the node's element, else its parent's, else none.
  static C3DTemplate* FromNode(CNode* node);
  // The child characters in child order.
  std::vector<CCharacterPrimitive*> Characters() const;

  // ---- layout and editing: position keys of the child characters at the playback frame ----
  int32_t GetJustification() const { return justification; }
  double GetJustifyX() const;
  void SetCaret(double x, double y, double z);
  bool PlaceCaretAt(CNode* n);
  bool PlaceCaretAfter(CNode* n);
  bool SelectCharacter(CNode* n);
  void PlaceCaretAtRowStart();
  bool MoveCaret(int32_t direction);
  bool InsertCharacter(CCharacterPrimitive* character, const FrameValues* values);
  void InsertSpace();
  void NewLine() { BreakRow(right); }
  void BreakRow(CNode* n);
  void RemoveCharacter();
  void SetJustification(int32_t value);
  virtual bool UpdateExtent(int32_t frame);
  bool UpdateAnchorKeys(int32_t frame, int32_t parameter);
  // Finds nothing to move with the editing state the template keeps: false.
  bool NudgeCharacter(int32_t direction, double step) { (void)direction, (void)step; return false; }
  bool NudgeRow(int32_t direction, double step);
  bool OffsetNode(CNode* n, double dx, double dy, double dz);
  bool SetNodePosition(CNode* n, double x, double y, double z);
  void OnChildNodeAdded(CNode* child) override;
  void OnChildNodeRemoved(CNode* child) override;
  // Row walking; without a node they start from the caret's neighbours.
  CNode* NextOnRow(CNode* n) const;
  CNode* PreviousOnRow(CNode* n) const;
  CNode* FirstOnRow(CNode* n) const;
  CNode* CaretRowNeighbour() const;
  int32_t RowOf(const CNode* n) const;

  // ---- state ----
  CNode* left = nullptr;     // the child before the caret
  CNode* right = nullptr;    // the child after it
  CNode* removed = nullptr;  // the child that left last
  int32_t row = 0;           // the current row
  std::string dataSource, tableName, columnName;
  int32_t recordNumber = 0;
  int32_t linkSettings = 0;
  int32_t linkReserved = 0;
  uint8_t animate = 0;
  std::unique_ptr<CCharacterPrimitive> prototype;
  uint8_t prototypeStored = 0;
  int32_t caretStart[2] = {0, 0};
  std::vector<uint32_t> codes;
  std::vector<int32_t> nodeIds;  // parallel to the codes; -1 for spaces; not stored
  double caret[3] = {0, 0, -2};
  int32_t justification = 1;  // 1 left, 2 centre, 3 right
  uint8_t selfDraw = 1;  // the characters are drawn by the scene as ordinary child nodes
  uint8_t gleam = 0;     // a glow on the template asks the scene to leave out its template pass; not stored
  std::unique_ptr<IModelMovie> movie;
  int32_t movieStart = -1;

  // The canvas view the template's characters are made in (the channel's, else the active document's)
  // and the document whose views show its scene; none when the template is on no such scene.
  ICanvasView* CanvasView() const;
  INodeDocument* Document() const;

private:
  // Each character node at the frame and field, drawn in its own place, while the scene does not draw them.
  void DrawCharacters(int32_t frame, int32_t field);
  template <class F>
  bool ForAll(F&& set);
  int32_t Frame() const;
  bool Position(const CNode* n, double p[3]) const;
  static double Width(const CNode* n);
  // A row from its first character (the caret row without a node).
  std::vector<CNode*> Row(CNode* from) const;
  bool GroupExtentX(const std::vector<CNode*>& group, double* l, double* r) const;
  void OffsetGroup(const std::vector<CNode*>& group, double dx, double dy, double dz);
  void Justify(const std::vector<CNode*>& group);
  void ShiftRowForInsert(CNode* n);
};

// The name of the internal property that carries the animate switch through the record.
inline constexpr const char* kTemplateAnimateProperty = "_3D Template Animate Mode";

// Registers the 3D template with the element factory.
void Register3DTemplateElement();

}  // namespace kesto
