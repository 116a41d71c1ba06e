/*
 * Carries out the text effects dialog's requests on one text window, its node and the canvas that
 * shows them. The three are plain pointers that are not deleted here, and each operation checks
 * those it needs, so a missing one turns the request into a no-op or a false or empty answer.
 * MoveField replaces the window and node together, after which the other calls work on the new
 * field.
 */
#include "properties/ui/TextEffectsTarget.h"

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/LegacyRow.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr uint32_t kStopCommand = 32910;

}  // namespace

// Gives one entry per character, not per row: three characters in row 0 and two in row 1 give 0,
// 0, 0, 1, 1. Only text region 0 is read, and entries that are not live in the current erase
// generation are skipped.
std::vector<int> CharacterRowsOf(CWindow2D& window) {
  std::vector<int> rows;
  CLegacyRowBased* text = window.Engine().DLObject().Elements().GetTextRegionPtr(0);
  if (!text) return rows;
  const uint16_t generation = window.Engine().DLObject().Elements().m_wEraseGeneration;
  for (int row = 0; row < text->RowCount(); ++row)
    for (const CLegacyRowEntry& entry : text->GetRow(row)->Entries())
      if (entry.IsLive(generation) && entry.GetCharacter()) rows.push_back(row);
  return rows;
}

CanvasTextEffectsTarget::CanvasTextEffectsTarget(CMfcglView* view, CNode* node, CWindow2D* window)
    : m_view(view), m_node(node), m_window(window) {}

bool CanvasTextEffectsTarget::ReadEffects(TextEffectRecord& in, TextEffectRecord& out) {
  TextEffectRecord::Bytes a{}, b{};
  bool whole = false;
  // On failure both records are left as the caller passed them.
  if (!m_window || !m_window->GetTextEffectsCopy(a.data(), b.data(), nullptr, &whole)) return false;
  in = TextEffectRecord::FromBytes(a);
  out = TextEffectRecord::FromBytes(b);
  return true;
}

void CanvasTextEffectsTarget::WriteEffects(const TextEffectRecord& in, const TextEffectRecord& out, bool outShown) {
  if (!m_window) return;
  const TextEffectRecord::Bytes a = in.ToBytes(), b = out.ToBytes();
  // An invalid out effect is passed as null rather than as bytes. Both pointers refer to locals
  // and are valid only during this call.
  m_window->SetTextEffects(&a, out.IsValid() ? &b : nullptr, outShown);
}

void CanvasTextEffectsTarget::ClearEffects() {
  if (m_window) m_window->ClearTextEffects();
}

bool CanvasTextEffectsTarget::HasAnimatedElements() const { return m_window && m_window->m_bAnimatedElements; }

bool CanvasTextEffectsTarget::OnTemplateField() const {
  return m_window && m_window->Engine().DLObject().ActiveTemplate() != nullptr;
}

std::vector<int> CanvasTextEffectsTarget::CharacterRows() { return m_window ? CharacterRowsOf(*m_window) : std::vector<int>{}; }

void CanvasTextEffectsTarget::RefreshDependentNodes(bool on) {
  if (m_view && m_window) m_view->RefreshDependentNodes(m_window, on);
}

void CanvasTextEffectsTarget::LengthChanged() {
  CTimelineDoc* document = m_view ? m_view->GetDocument() : nullptr;
  if (document && m_node) document->NotifyViews(nullptr, kHintTiming, m_node);
}

bool CanvasTextEffectsTarget::IsPlaying() const { return m_view && m_view->IsChannelPlaying(); }

void CanvasTextEffectsTarget::Stop() {
  if (m_view) m_view->SendCommand(kStopCommand);
}

void CanvasTextEffectsTarget::Play() {
  if (!m_view) return;
  m_view->UpdatePlayButton(nullptr);
  if (m_view->IsEditingOnOutput()) m_view->PlayScene(0, -1);
  else m_view->StartPlayback();
}

// The text-window fields of the scene in field order; the one after (or before) the window's active
// field becomes active, and the dialog works on its window from then on.
bool CanvasTextEffectsTarget::MoveField(bool next) {
  if (!m_view || !m_window) return false;
  int32_t count = 0;
  std::vector<CMfcglView::TemplateFieldRef> fields;
  for (const auto& field : m_view->CollectTemplateFields(&count, false))
    if (field.window && field.region > 0) fields.push_back(field);
  int current = -1;
  CLegacyRowBased* active = m_window->Engine().DLObject().ActiveTemplate();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].window == m_window && fields[i].window->Engine().DLObject().Elements().GetTextRegionPtr(fields[i].region) == active)
      current = int(i);
  // With no active field, next starts at the first and previous at the last. There is no
  // wrap-around: with three fields, next from index 2 wants 3 and returns false with nothing
  // changed.
  const int wanted = current < 0 ? (next ? 0 : int(fields.size()) - 1) : current + (next ? 1 : -1);
  if (wanted < 0 || wanted >= int(fields.size())) return false;
  const CMfcglView::TemplateFieldRef& field = fields[size_t(wanted)];
  // Must run before m_window is replaced, since it takes the window being left off its active
  // field. Within the same window, the call below simply switches the region.
  if (field.window != m_window) m_window->Engine().DLObject().SetActiveTemplate(0);
  m_window = field.window;
  m_node = field.node;
  m_window->Engine().DLObject().SetActiveTemplate(field.region);
  if (CTimelineDoc* document = m_view->GetDocument()) document->SetCurrentNode(m_node, nullptr);
  m_view->LoadTemplateBar(m_window);
  m_view->UpdateStatusText();
  return true;
}

// The cursor moves even without a canvas; only the template bar and status text need one.
void CanvasTextEffectsTarget::MoveRow(bool down) {
  if (!m_window) return;
  m_window->Engine().DLObject().CursorUpDown(down, true);
  if (!m_view) return;
  m_view->LoadTemplateBar(m_window);
  m_view->UpdateStatusText();
}

}  // namespace kesto
