#pragma once
// The settings dialogs of the image effects, without their windows. Each dialog is modeless and holds a
// pointer to the effect it edits; it loads the effect's settings, its start and end frames, its fade and
// its ease, and writes every edit back into the effect at once (held within the setting's limits), so
// the canvas shows it. Each edit is one step on the document's undo list; a slider drag bracketed by
// BeginGesture and EndGesture is one step as a whole. The nineteen dialogs differ only in their table
// entry: the settings they show and how each is edited.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/ImageEffect.h"

namespace kesto {

class CNode;
class CPrimitive;

// How a setting is edited: a number on a slider with a spin box, a whole count, or one of a few choices
// (the setting holds the choice's index).
enum class EffectFieldKind { Number, Count, Choice };

struct ImageEffectField {
  const char* label;
  EffectFieldKind kind;
  double minimum;
  double maximum;
  int32_t decimals;                  // digits after the point a spin box shows (Number)
  std::vector<const char*> choices;  // Choice: the texts, index 0 first
};

struct ImageEffectDlgInfo {
  const char* className;
  int32_t templateId;
  int32_t effectType;  // the effect's type id
  const char* caption;
  std::vector<ImageEffectField> fields;  // in the order of the effect's settings
};

// The nineteen dialogs, by effect type id.
const std::vector<ImageEffectDlgInfo>& ImageEffectDlgTable();
// The dialog of an effect type; null for types without a settings dialog.
const ImageEffectDlgInfo* FindImageEffectDlgInfo(int32_t effectType);

// Everything a dialog edits of an effect, as one value (an undo step holds two of them).
struct ImageEffectState {
  std::vector<double> settings;
  int32_t startFrame = 0;
  int32_t endFrame = 0;
  bool fade = false;
  int32_t easeKind = 0;
  int32_t easeLength = 0;

  static ImageEffectState Of(CImageEffect& effect);
  bool operator==(const ImageEffectState&) const = default;
};

// One change made through a settings dialog: the effect's state before and after it. The effect is found
// again through its element's node when the step is undone or redone, so a step outlives the dialog and
// does nothing once the element carries another effect. The document's undo list keeps it in an undo
// event (document/undo/UndoImageEffect.h), which holds the node.
class CImageEffectStep {
public:
  CImageEffectStep(CImageEffect& effect, ImageEffectState before, ImageEffectState after, INodeDocument* document);

  // The node of the effect's element when the step was made (null without one).
  CNode* GetNode() const { return m_node; }
  const std::string& GetText() const { return m_text; }
  // Writes the state before (after) the change into the effect the node's element carries now; false
  // when it carries none of the step's type.
  bool Undo(CNode* node) const { return Write(node, m_before); }
  bool Redo(CNode* node) const { return Write(node, m_after); }

private:
  bool Write(CNode* node, const ImageEffectState& state) const;

  CNode* m_node;
  int32_t m_type;
  ImageEffectState m_before;
  ImageEffectState m_after;
  INodeDocument* m_document;
  std::string m_text;
};

// What a dialog needs of the program around it: the document's undo list, the document whose views
// hear of key changes, the frame rate of the ease time and a canvas repaint. Every answer may be null.
class IImageEffectDlgHost {
public:
  virtual ~IImageEffectDlgHost() = default;
  // Puts the step on the document's undo list; without a list it goes.
  virtual void PushUndo(CImageEffectStep step) { (void)step; }
  virtual INodeDocument* GetDocument() { return nullptr; }
  virtual float GetFrameRate() { return 30.0f; }
  virtual void RepaintCanvas() {}
};

// Writes a state into an effect: its settings and timing; when the frames or the fade changed and the
// effect carries its keys, its keys move with them (the old ones go, the new ones are made and the
// document hears of them). The effect is rebuilt for the canvas.
void ApplyImageEffectState(CImageEffect& effect, const ImageEffectState& state, INodeDocument* document);

class CImageEffectDlg {
public:
  explicit CImageEffectDlg(const ImageEffectDlgInfo& info);
  virtual ~CImageEffectDlg();
  CImageEffectDlg(const CImageEffectDlg&) = delete;
  CImageEffectDlg& operator=(const CImageEffectDlg&) = delete;

  const ImageEffectDlgInfo& Info() const { return m_info; }
  int32_t TemplateId() const { return m_info.templateId; }

  // Binds the dialog to an effect (null unbinds). An effect of another type is refused: false, and the
  // dialog is left unbound.
  bool SetEffect(CImageEffect* effect);
  CImageEffect* GetEffect() const { return m_pEffect; }
  void SetHost(IImageEffectDlgHost* host) { m_host = host; }

  // The dialog's initialisation: the controls' limits and, when bound, the effect's values.
  void OnInitDialog();
  // Reads the bound effect's values into the dialog.
  void Load();

  // ---- the settings ----
  size_t FieldCount() const { return m_info.fields.size(); }
  double Value(size_t field) const;
  // Holds the value within the field's limits (a count or choice is rounded), writes it into the effect
  // and answers the value taken. Unbound or beyond the fields: nothing changes and the old value is
  // answered.
  double SetValue(size_t field, double value);

  // ---- the timing ----
  int32_t StartFrame() const { return m_state.startFrame; }
  int32_t EndFrame() const { return m_state.endFrame; }
  bool Fade() const { return m_state.fade; }
  int32_t EaseKind() const { return m_state.easeKind; }
  int32_t EaseLength() const { return m_state.easeLength; }
  // Frames are held at 0 and up; the end frame is kept at or after the start frame.
  void SetStartFrame(int32_t frame);
  void SetEndFrame(int32_t frame);
  void SetFade(bool fade);
  // The ease as the ease dialog gives it: a kind outside the curve kinds 3 to 6 means none (kind 0,
  // length 0); a curve kind keeps its length (held within the ease dialog's limits).
  void SetEase(int32_t kind, int32_t length);
  // Opens the ease dialog on the effect's ease; on OK the ease is taken. True on OK.
  bool EditEase();

  // A drag of one control: the edits in between become one undo step.
  void BeginGesture();
  void EndGesture();

  // Called after the dialog's values changed (an edit, a load): the view shows them again.
  std::function<void()> onChanged;

protected:
  // Writes the dialog's values into the effect and records the step (unless a gesture is open).
  void Commit();

private:
  void Edit(const std::function<void(ImageEffectState&)>& change);
  void Record(const ImageEffectState& taken);
  void Changed();

  const ImageEffectDlgInfo& m_info;
  CImageEffect* m_pEffect = nullptr;
  IImageEffectDlgHost* m_host = nullptr;
  IImageEffectDlgHost m_noHost;
  ImageEffectState m_state;
  // The effect's state before the open gesture (or the last step).
  ImageEffectState m_before;
  bool m_gesture = false;
  bool m_committing = false;
};

// The nineteen dialogs.
#define KESTO_IMAGE_EFFECT_DLG(Name, Type)                                      \
  class Name : public CImageEffectDlg {                                         \
  public:                                                                       \
    Name() : CImageEffectDlg(*FindImageEffectDlgInfo(Type)) {}                  \
  };
KESTO_IMAGE_EFFECT_DLG(CAssembleEffectDlg, 1)
KESTO_IMAGE_EFFECT_DLG(CBulgeEffectDlg, 2)
KESTO_IMAGE_EFFECT_DLG(CCrumbleEffectDlg, 3)
KESTO_IMAGE_EFFECT_DLG(CCurtainDlg, 4)
KESTO_IMAGE_EFFECT_DLG(CDetonateEffectDlg, 5)
KESTO_IMAGE_EFFECT_DLG(CExplosionEffectDlg, 6)
KESTO_IMAGE_EFFECT_DLG(CFlagEffectDlg, 7)
KESTO_IMAGE_EFFECT_DLG(CFlipboardEffectDlg, 8)
KESTO_IMAGE_EFFECT_DLG(CFocusDlg, 9)
KESTO_IMAGE_EFFECT_DLG(CGlobeEffectDlg, 10)
KESTO_IMAGE_EFFECT_DLG(CLeafEffectDlg, 11)
KESTO_IMAGE_EFFECT_DLG(CMatrixEffectDlg, 12)
KESTO_IMAGE_EFFECT_DLG(CRippleEffectDlg, 13)
KESTO_IMAGE_EFFECT_DLG(CRollPageDlg, 14)
KESTO_IMAGE_EFFECT_DLG(CSlideDlg, 15)
KESTO_IMAGE_EFFECT_DLG(CTurnPageDlg, 16)
KESTO_IMAGE_EFFECT_DLG(CVenetianEffectDlg, 17)
KESTO_IMAGE_EFFECT_DLG(CWipePageDlg, 18)
KESTO_IMAGE_EFFECT_DLG(CZoomDlg, 19)
#undef KESTO_IMAGE_EFFECT_DLG

// The dialog class of an effect type; null for types without one.
std::unique_ptr<CImageEffectDlg> MakeImageEffectDlg(int32_t effectType);

// The image effect a 2D image element carries, when it is one these dialogs edit.
CImageEffect* ImageEffectOf(CPrimitive* element);

}  // namespace kesto
