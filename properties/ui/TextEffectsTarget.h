#pragma once
// The text window the "Advanced Text Effects" dialog works on, with its node and its canvas: the
// effects go into the window's records, its character nodes are rebuilt, and the canvas plays and
// stops the scene. Without a canvas the window and node are still edited (nothing plays).

#include <vector>

#include "properties/AdvncdTextFXDlg.h"

namespace kesto {

class CMfcglView;
class CWindow2D;

class CanvasTextEffectsTarget : public ITextEffectsTarget {
public:
  CanvasTextEffectsTarget(CMfcglView* view, CNode* node, CWindow2D* window);

  bool ReadEffects(TextEffectRecord& in, TextEffectRecord& out) override;
  void WriteEffects(const TextEffectRecord& in, const TextEffectRecord& out, bool outShown) override;
  void ClearEffects() override;
  bool HasAnimatedElements() const override;
  CNode* Node() override { return m_node; }
  bool OnTemplateField() const override;
  std::vector<int> CharacterRows() override;
  void RefreshDependentNodes(bool on) override;
  void LengthChanged() override;
  bool IsPlaying() const override;
  void Stop() override;
  void Play() override;
  bool MoveField(bool next) override;
  void MoveRow(bool down) override;

  CWindow2D* Window() const { return m_window; }

private:
  CMfcglView* m_view;
  CNode* m_node;
  CWindow2D* m_window;
};

// The rows of the character elements of a window's free text, in element order.
std::vector<int> CharacterRowsOf(CWindow2D& window);

}  // namespace kesto
