#pragma once
// The clip properties dialog's model ("AVI Properties", "Clip Properties" for a plug-in device): the
// key delay, audio delay and loop frame of the clip control panel, handed to the panel at every change
// and given back as they were on Cancel, and two settings of the internal clip player kept in the
// registry, written on OK: the switcher latency ("Matrox"\"Delay", milliseconds) and the clip codec
// ("AVIFormat"\"Type", 0 MPEG-2, 1 DV).

#include <cstdint>
#include <string>

namespace kesto {

class CClipFileView;

class CAVIKeyDelay {
public:
  // Control ids of the dialog.
  enum Control : int {
    IdKeyDelay = 2719, IdAudioDelay = 2720, IdLoopFrame = 2849, IdLatency = 2721, IdCodecGroup = 4881,
    IdCodecLabel = 4863, IdMpeg2 = 4782, IdDv = 4783, IdLatencyLabel = 4862
  };
  static constexpr const char* kMatroxKey = "Software\\Velmar\\Kesto\\Matrox";
  static constexpr const char* kFormatKey = "Software\\Velmar\\Kesto\\AVIFormat";

  // Stores the three values as current and initial ones and reads the latency from the registry
  // (creating the "Matrox" key with "Delay" = 0 when it is missing).
  CAVIKeyDelay(int32_t keyDelay, int32_t audioDelay, int32_t loopFrame, CClipFileView* panel);

  // Opening: the field set-ups, the caption and the controls shown for the panel's device.
  void OnInitDialog();
  // The change event of a field (a double truncated to int).
  void OnFieldChanged(int control, double value);
  // The radio buttons.
  void SetCodec(bool dv);
  void OnOK();
  void OnCancel();

  const std::string& Caption() const { return m_caption; }
  bool IsCodecShown() const { return m_codecShown; }
  bool IsCodecEnabled() const { return m_codecEnabled; }
  bool IsLatencyShown() const { return m_latencyShown; }
  double FrameRate() const { return m_frameRate; }

  int32_t KeyDelay, AudioDelay, LoopFrame;
  int32_t InitialKeyDelay, InitialAudioDelay, InitialLoopFrame;
  int32_t Latency = 0;
  int Mpeg2Checked = 0, DvChecked = 0;
  int StoredCodec = 0;
  CClipFileView* Panel;  // not owned

  // The field set-ups the view applies: minimum, maximum, value, small step, large step.
  struct SpinSetup {
    double minimum, maximum, value, smallStep, largeStep;
  };
  SpinSetup KeyDelaySetup() const { return {-1000, 1000, double(KeyDelay), 1, 10}; }
  SpinSetup AudioDelaySetup() const { return {-1000, 1000, double(AudioDelay), 1, 10}; }
  SpinSetup LatencySetup() const { return {0, 2000, double(Latency), 1, 100}; }

private:
  void PushDelays();
  bool IsServerPlayer() const;

  std::string m_caption = "AVI Properties";
  bool m_codecShown = true;
  bool m_codecEnabled = true;
  bool m_latencyShown = true;
  double m_frameRate = 30.0;
};

}  // namespace kesto
