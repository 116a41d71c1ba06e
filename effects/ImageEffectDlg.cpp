/*
 * Edits image effects through dialog objects without windows and turns the edits into undo steps.
 * Setters pass a small change function to Edit, which copies the effect's present state, applies
 * the change and calls Commit. Commit writes the state back through ApplyImageEffectState, and
 * Record then pushes a step if something differs. Undoing or redoing a step goes through the same
 * ApplyImageEffectState, so keys and settings are treated alike in both directions. Values are
 * matched to settings by index, so the fields of a table entry must stand in the order of the
 * effect's Settings().
 */
#include "effects/ImageEffectDlg.h"

#include <algorithm>
#include <cmath>

#include "animation/EaseDialog.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {

namespace {

constexpr EffectFieldKind kNumber = EffectFieldKind::Number;
constexpr EffectFieldKind kCount = EffectFieldKind::Count;
constexpr EffectFieldKind kChoice = EffectFieldKind::Choice;

// The longest effect the dialogs set, in frames (one hour at 60 frames a second).
constexpr int32_t kMaxEffectFrame = 216000;

ImageEffectField Number(const char* label, double low, double high, int32_t decimals) {
  return {label, kNumber, low, high, decimals, {}};
}
ImageEffectField Count(const char* label, double low, double high) { return {label, kCount, low, high, 0, {}}; }
ImageEffectField Choice(const char* label, std::vector<const char*> choices) {
  // The maximum is the last valid index: four choices give the range 0 to 3. The braces evaluate
  // from left to right, so the size is read before the vector is moved away.
  return {label, kChoice, 0, double(choices.size() - 1), 0, std::move(choices)};
}

const std::vector<const char*> kFourWays = {"Left", "Right", "Up", "Down"};
const std::vector<const char*> kFourEdges = {"From Left", "From Right", "From Top", "From Bottom"};

// Only these kinds carry an ease length; SetEase and EditEase turn the others into no ease.
bool IsCurveEase(int32_t kind) { return kind >= 3 && kind <= 6; }

}  // namespace

// Copies what it needs out of the effect and keeps the element's node and the type id, not the
// effect itself. An effect without an element gives a null node, and a type without a table entry
// leaves the caption out of the text.
CImageEffectStep::CImageEffectStep(CImageEffect& effect, ImageEffectState before, ImageEffectState after,
                                   INodeDocument* document)
    : m_node(nullptr), m_type(effect.GetTypeId()), m_before(std::move(before)), m_after(std::move(after)),
      m_document(document) {
  C2DObjectPrimitive* element = effect.GetElement();
  m_node = element ? element->GetNode() : nullptr;
  const ImageEffectDlgInfo* info = FindImageEffectDlgInfo(m_type);
  m_text = std::string("Image Effect ") + (info ? info->caption : "");
}

// Serves Undo and Redo alike. The type must match because the stored settings are a bare list of
// numbers whose meaning depends on the effect type.
bool CImageEffectStep::Write(CNode* node, const ImageEffectState& state) const {
  CImageEffect* effect = node ? ImageEffectOf(node->GetPrimitive()) : nullptr;
  if (!effect || effect->GetTypeId() != m_type) return false;
  ApplyImageEffectState(*effect, state, m_document);
  // An open settings dialog of the effect shows the values again.
  if (IApplicationHooks* app = GetApplicationHooks()) app->ShowImageEffect(static_cast<IImageEffect*>(effect));
  return true;
}

// The table is built on the first call and then stays in place, so the dialogs can hold references
// to its entries and FindImageEffectDlgInfo can hand out pointers into it.
const std::vector<ImageEffectDlgInfo>& ImageEffectDlgTable() {
  static const std::vector<ImageEffectDlgInfo> table = {
      {"CAssembleEffectDlg", 558, 1, "Assemble", {Number("Spread", 0, 10, 2), Number("Spin", -720, 720, 0)}},
      {"CBulgeEffectDlg", 565, 2, "Bulge", {Number("Amplitude", -1, 2, 2), Number("Radius", 0.05, 2, 2)}},
      {"CCrumbleEffectDlg", 559, 3, "Crumble", {Number("Gravity", 0, 10, 2), Number("Stagger", 0, 0.95, 2)}},
      {"CCurtainDlg", 424, 4, "Curtain", {Count("Folds", 0, 32), Number("Depth", 0, 0.5, 3)}},
      {"CDetonateEffectDlg", 560, 5, "Detonate", {Number("Force", 0, 10, 2)}},
      {"CExplosionEffectDlg", 411, 6, "Explosion", {Number("Force", 0, 10, 2), Number("Spin", -720, 720, 0)}},
      {"CFlagEffectDlg", 561, 7, "Flag",
       {Number("Amplitude", 0, 0.5, 3), Number("Waves", 0, 10, 1), Number("Speed", 0, 20, 1)}},
      {"CFlipboardEffectDlg", 557, 8, "Flipboard", {Count("Tiles", 1, 64), Number("Stagger", 0, 0.95, 2)}},
      {"CFocusDlg", 419, 9, "Focus", {Number("Blur", 0, 0.5, 3)}},
      {"CGlobeEffectDlg", 556, 10, "Globe", {Number("Coverage", 0.1, 1, 2)}},
      {"CLeafEffectDlg", 409, 11, "Leaf", {Number("Sway", 0, 2, 2), Number("Fall", 0, 5, 2)}},
      {"CMatrixEffectDlg", 410, 12, "Matrix", {Number("Stagger", 0, 0.95, 2)}},
      {"CRippleEffectDlg", 412, 13, "Ripple", {Number("Amplitude", 0, 0.5, 3), Number("Waves", 0, 32, 1)}},
      {"CRollPageDlg", 415, 14, "Page Roll", {Number("Radius", 0.01, 0.5, 3)}},
      {"CSlideDlg", 420, 15, "Slide", {Choice("Direction", kFourWays)}},
      {"CTurnPageDlg", 413, 16, "Page Turn", {Number("Curl", 0, 1, 2)}},
      {"CVenetianEffectDlg", 414, 17, "Venetian",
       {Count("Slats", 1, 128), Choice("Slats run", {"Horizontal", "Vertical"})}},
      {"CWipePageDlg", 551, 18, "Page Wipe", {Choice("Direction", kFourEdges), Number("Softness", 0.001, 1, 3)}},
      {"CZoomDlg", 418, 19, "Zoom", {Number("Scale", 0.1, 10, 2)}},
  };
  return table;
}

const ImageEffectDlgInfo* FindImageEffectDlgInfo(int32_t effectType) {
  for (const ImageEffectDlgInfo& info : ImageEffectDlgTable())
    if (info.effectType == effectType) return &info;
  return nullptr;
}

// ---- the state ----

ImageEffectState ImageEffectState::Of(CImageEffect& effect) {
  ImageEffectState state;
  for (double* value : effect.Settings()) state.settings.push_back(*value);
  const CEffectParams& params = effect.Params();
  state.startFrame = params.startFrame;
  state.endFrame = params.endFrame;
  state.fade = params.fade;
  state.easeKind = params.easeKind;
  state.easeLength = params.easeLength;
  return state;
}

void ApplyImageEffectState(CImageEffect& effect, const ImageEffectState& state, INodeDocument* document) {
  std::vector<double*> settings = effect.Settings();
  // Stops at the shorter of the two lists, so a state with too few values leaves the remaining
  // settings as they are.
  for (size_t i = 0; i < settings.size() && i < state.settings.size(); ++i) *settings[i] = state.settings[i];
  CEffectParams& params = effect.Params();
  // Must be compared while params still hold the old timing. A change of ease or of settings alone
  // does not touch the keys.
  const bool retime = params.startFrame != state.startFrame || params.endFrame != state.endFrame ||
                      params.fade != state.fade;
  // Asked before any key is deleted; afterwards the answer could no longer tell whether the effect
  // had been keyed.
  const bool keyed = retime && effect.HasKeys();
  C2DObjectPrimitive* element = effect.GetElement();
  CNode* node = element ? element->GetNode() : nullptr;
  if (keyed && node) {
    // The keys at the old frames go; the new ones follow the new timing.
    node->DeleteKey(EffectPct, params.startFrame);
    node->DeleteKey(EffectPct, params.endFrame);
    // This is still the old fade flag. It tells whether Transparency keys belong to the old
    // timing, whatever the new state wants.
    if (params.fade) {
      node->DeleteKey(Transparency, params.startFrame);
      node->DeleteKey(Transparency, params.endFrame);
    }
  }
  params.startFrame = state.startFrame;
  params.endFrame = state.endFrame;
  params.fade = state.fade;
  params.easeKind = state.easeKind;
  params.easeLength = state.easeLength;
  // Comes after the parameters are set, so the effect already holds the new frames and fade when
  // it makes its keys. An effect that had no keys before gets none here.
  if (keyed && node) effect.SetNodeKeys(document, 0);
  // Deleting and making keys can move the effect's frames; the state asked for stands.
  params.startFrame = state.startFrame;
  params.endFrame = state.endFrame;
  effect.Invalidate();
  if (element) element->SetHostDirty(true);
  if (document && !retime) document->SetModified();
}

// ---- the dialog ----

CImageEffectDlg::CImageEffectDlg(const ImageEffectDlgInfo& info) : m_info(info) {
  // One value for each field, so that Value answers 0 for a known field even before OnInitDialog
  // has run.
  m_state.settings.assign(info.fields.size(), 0.0);
}

CImageEffectDlg::~CImageEffectDlg() = default;

bool CImageEffectDlg::SetEffect(CImageEffect* effect) {
  // Closes an open drag while m_pEffect still points at the old effect, so its undo step is
  // recorded against the effect that was dragged.
  if (m_gesture) EndGesture();
  if (effect && effect->GetTypeId() != m_info.effectType) {
    m_pEffect = nullptr;
    return false;
  }
  m_pEffect = effect;
  return true;
}

void CImageEffectDlg::OnInitDialog() {
  // Drops an open gesture without recording it, unlike SetEffect, which ends it.
  m_gesture = false;
  m_state = ImageEffectState{};
  m_state.settings.assign(m_info.fields.size(), 0.0);
  // The minimums are what an unbound dialog shows; Load replaces them when an effect is bound.
  for (size_t i = 0; i < m_info.fields.size(); ++i) m_state.settings[i] = m_info.fields[i].minimum;
  Load();
}

void CImageEffectDlg::Load() {
  // The effect's keys tell of the change being written; the write shows it when done.
  if (m_committing) return;
  if (m_pEffect) {
    m_state = ImageEffectState::Of(*m_pEffect);
    // Keeps one value for each field even if the effect answers a different number of settings,
    // since SetValue indexes the list by field.
    m_state.settings.resize(m_info.fields.size(), 0.0);
  }
  Changed();
}

double CImageEffectDlg::Value(size_t field) const {
  return field < m_state.settings.size() ? m_state.settings[field] : 0.0;
}

double CImageEffectDlg::SetValue(size_t field, double value) {
  // A NaN would pass through std::clamp unchanged, so values that are not finite are turned away
  // before any limit is applied.
  if (!m_pEffect || field >= m_info.fields.size() || !std::isfinite(value)) return Value(field);
  const ImageEffectField& f = m_info.fields[field];
  value = std::clamp(value, f.minimum, f.maximum);
  // Counts and choices are stored as doubles but hold whole numbers: 7.6 tiles become 8. The
  // second clamp keeps the rounded value within the limits too.
  if (f.kind != kNumber) value = std::clamp(std::round(value), f.minimum, f.maximum);
  Edit([&](ImageEffectState& state) { state.settings[field] = value; });
  return value;
}

// Moving the start past the end pushes the end along: with frames 0 to 30, a start of 40 gives 40
// to 40.
void CImageEffectDlg::SetStartFrame(int32_t frame) {
  Edit([&](ImageEffectState& state) {
    state.startFrame = std::clamp(frame, 0, kMaxEffectFrame);
    state.endFrame = std::max(state.endFrame, state.startFrame);
  });
}

void CImageEffectDlg::SetEndFrame(int32_t frame) {
  // The start frame is the lower bound, so an end asked for before it lands on it: with a start of
  // 20, asking for 10 gives 20.
  Edit([&](ImageEffectState& state) { state.endFrame = std::clamp(frame, state.startFrame, kMaxEffectFrame); });
}

void CImageEffectDlg::SetFade(bool fade) {
  Edit([&](ImageEffectState& state) { state.fade = fade; });
}

void CImageEffectDlg::SetEase(int32_t kind, int32_t length) {
  Edit([&](ImageEffectState& state) {
    state.easeKind = IsCurveEase(kind) ? kind : 0;
    state.easeLength = IsCurveEase(kind) ? std::clamp(length, 0, EaseChoice::kMaxEaseFrames) : 0;
  });
}

// An edit starts from what the effect holds now (an undo may have changed it behind the dialog) and
// changes only what the operator touched.
void CImageEffectDlg::Edit(const std::function<void(ImageEffectState&)>& change) {
  // With no effect bound an edit does nothing, and onChanged is not called.
  if (!m_pEffect) return;
  m_state = ImageEffectState::Of(*m_pEffect);
  m_state.settings.resize(m_info.fields.size(), 0.0);
  change(m_state);
  Commit();
}

bool CImageEffectDlg::EditEase() {
  if (!m_pEffect) return false;
  // A kind outside the curves opens the dialog as no ease with length 0. The choice goes back
  // through SetEase, which applies the limits again and makes the undo step.
  EaseChoice choice{IsCurveEase(m_state.easeKind) ? m_state.easeKind : EaseChoice::kNoEase,
                    IsCurveEase(m_state.easeKind) ? m_state.easeLength : 0};
  if (!AskEaseDialog(choice, (m_host ? m_host : &m_noHost)->GetFrameRate())) return false;
  SetEase(choice.type, choice.frames);
  return true;
}

void CImageEffectDlg::BeginGesture() {
  // A second call during an open gesture is ignored, so the state from the first call remains the
  // starting point of the undo step.
  if (!m_pEffect || m_gesture) return;
  m_before = ImageEffectState::Of(*m_pEffect);
  m_gesture = true;
}

void CImageEffectDlg::EndGesture() {
  if (!m_gesture) return;
  m_gesture = false;
  // Reads the effect afresh, so the step spans the whole drag. A drag that ends where it began
  // leaves no step, because Record compares the two states.
  if (m_pEffect) Record(ImageEffectState::Of(*m_pEffect));
}

void CImageEffectDlg::Commit() {
  if (!m_pEffect) return;
  IImageEffectDlgHost* host = m_host ? m_host : &m_noHost;
  // Outside a gesture each commit is a step of its own and starts from the state just before the
  // write. Inside one, the state kept by BeginGesture must survive the commits in between.
  if (!m_gesture) m_before = ImageEffectState::Of(*m_pEffect);
  // Load returns at once while this is set. Without it, a notification during the write could
  // refill m_state from a half-written effect.
  m_committing = true;
  ApplyImageEffectState(*m_pEffect, m_state, host->GetDocument());
  m_committing = false;
  // The effect may hold the frames otherwise than asked (keys at the node's in-frame): show what it took.
  const ImageEffectState taken = ImageEffectState::Of(*m_pEffect);
  m_state.startFrame = taken.startFrame;
  m_state.endFrame = taken.endFrame;
  // During a gesture the step waits for EndGesture, but the canvas is still repainted for each
  // commit.
  if (!m_gesture) Record(taken);
  host->RepaintCanvas();
  Changed();
}

// One undo step from the state before the edit (or gesture) to the one the effect took, when they differ.
void CImageEffectDlg::Record(const ImageEffectState& taken) {
  IImageEffectDlgHost* host = m_host ? m_host : &m_noHost;
  // Setting a control to the value it already has pushes nothing. The step takes copies of both
  // states, so m_before can be overwritten right after.
  if (!(taken == m_before)) host->PushUndo(CImageEffectStep(*m_pEffect, m_before, taken, host->GetDocument()));
  m_before = taken;
}

void CImageEffectDlg::Changed() {
  if (onChanged) onChanged();
}

// Each id made here needs an entry in ImageEffectDlgTable as well, because the dialog constructors
// dereference the result of FindImageEffectDlgInfo.
std::unique_ptr<CImageEffectDlg> MakeImageEffectDlg(int32_t effectType) {
  switch (effectType) {
    case 1: return std::make_unique<CAssembleEffectDlg>();
    case 2: return std::make_unique<CBulgeEffectDlg>();
    case 3: return std::make_unique<CCrumbleEffectDlg>();
    case 4: return std::make_unique<CCurtainDlg>();
    case 5: return std::make_unique<CDetonateEffectDlg>();
    case 6: return std::make_unique<CExplosionEffectDlg>();
    case 7: return std::make_unique<CFlagEffectDlg>();
    case 8: return std::make_unique<CFlipboardEffectDlg>();
    case 9: return std::make_unique<CFocusDlg>();
    case 10: return std::make_unique<CGlobeEffectDlg>();
    case 11: return std::make_unique<CLeafEffectDlg>();
    case 12: return std::make_unique<CMatrixEffectDlg>();
    case 13: return std::make_unique<CRippleEffectDlg>();
    case 14: return std::make_unique<CRollPageDlg>();
    case 15: return std::make_unique<CSlideDlg>();
    case 16: return std::make_unique<CTurnPageDlg>();
    case 17: return std::make_unique<CVenetianEffectDlg>();
    case 18: return std::make_unique<CWipePageDlg>();
    case 19: return std::make_unique<CZoomDlg>();
    default: return nullptr;
  }
}

CImageEffect* ImageEffectOf(CPrimitive* element) {
  // The type id is checked first because the static_cast below is only valid for a 2D object. The
  // dynamic_cast then gives null both for no effect and for an effect of another class.
  if (!element || element->typeId != Type2DObject) return nullptr;
  return dynamic_cast<CImageEffect*>(static_cast<C2DObjectPrimitive*>(element)->GetEffect());
}

}  // namespace kesto
