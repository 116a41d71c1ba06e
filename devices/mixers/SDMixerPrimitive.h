#pragma once
// The SD mixer element (type 18, a control element): animates the SD video mixer board over its node's
// span. It keeps the mix settings the mixer panel handed over and, for every video field of the span,
// the levels of up to four mixer inputs. Positioned while its channel is idle, it sends the entry of
// the current field to the mixer through the main frame's binding. It draws nothing.

#include <cstdint>
#include <vector>

#include "devices/mixers/SDMixerRecords.h"
#include "scene/Primitive.h"

namespace kesto {

class CNode;
class CSDMixerLib;

class CSDMixerPrimitive : public CPrimitive {
public:
  static constexpr int32_t kRecordVersion = 5;

  CSDMixerPrimitive();
  ~CSDMixerPrimitive() override;

  // Copies the settings and `count` entries, takes the effect into the settings; clears the loaded flag.
  void SetMixState(const SDMixerEffect& effect, const SDMixerField* entries, const SDMixState& state, int32_t count,
                   bool reversed = false);
  // The cue bytes the scene writes before drawing: update, then busy (the channel cues or plays).
  void SetClipDrawFlags(bool update, bool busy) override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  // At frame f: among the active scene's mixer nodes whose span holds f, the one with the highest
  // node id sends its field; only with the update flag set and the busy flag clear.
  void DrawAtFrame(int32_t frame);
  // Sends the entry of frame f of the node's element; answers the field index stored (or the in- or
  // out-frame when f lies outside the span).
  int32_t SendFieldState(CNode* node, int32_t frame, bool noHardware);
  void RebuildFields();
  void Serialize(Archive& ar) override;
  // The end of a play: with true both the mark and its value go back to their state at construction.
  void SetRestart(bool on);

  const SDMixState& GetMixState() const { return m_state; }
  const std::vector<SDMixerField>& GetFields() const { return m_fields; }
  bool IsLoaded() const { return m_loaded; }
  bool IsReversed() const { return m_reversed; }
  bool GetRestart() const { return m_restart; }
  int32_t GetCurrentField() const { return m_state.timePosition; }
  // The binding used (the main frame's when none is set).
  void SetMixerLib(CSDMixerLib* mixer) { m_mixer = mixer; }

private:
  CSDMixerLib* Mixer() const;
  void ApplyLevel(SDMixerField& entry, uint32_t input, int32_t level) const;

  int32_t m_spare = 0;
  SDMixState m_state = SDMixState::Zero();
  std::vector<SDMixerField> m_fields;
  CSDMixerLib* m_mixer = nullptr;
  bool m_busy = false;
  bool m_update = false;
  bool m_loaded = false;
  bool m_reversed = false;
  bool m_restart = true;
};

// The element factory's creator for type 18.
void RegisterSDMixerElement();
// What the end of a play does to an SD mixer element (the play engine's restart hook).
void RestartSDMixerElement(CPrimitive* mixer);

}  // namespace kesto
