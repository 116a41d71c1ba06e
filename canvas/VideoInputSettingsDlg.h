#pragma once
// The canvas's "Video Input Settings" dialog without Qt: the live-video source, the size of new
// live-video textures, key capture, video shaping and transparency, all process-wide values of
// CVideoTexture. OnInitDialog fills the values from them and OnOK writes them back; a dialog closed
// any other way changes nothing. The view (canvas/ui) shows the values and hands the operator's
// choices back before OnOK.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CVideoInputSettingsDlg {
public:
  static constexpr int32_t kDialogId = 344;
  static constexpr const char* kCaption = "Video Input Settings";
  // The "&Source" list in source-number order, and the size list: item i stands for square textures
  // of 2 to the power (i + 7) pixels.
  static const std::vector<std::string>& SourceItems();
  static const std::vector<std::string>& SizeItems();
  // The size of item `index`; 0 for no item.
  static int32_t SizeOfItem(int32_t index);
  // The item of a texture width; -1 when the list has none of that size.
  static int32_t ItemOfSize(int32_t width);

  // ---- the values the view shows and edits ----
  int32_t sourceIndex = 0;
  int32_t sizeIndex = -1;       // -1: the current size is none of the list's
  bool sizeEnabled = true;      // no live-video texture is in use
  bool keyCapture = false;      // "Enable &Key Capture"
  bool videoShaping = false;    // "&Enable Video Shaping"
  bool transparency = false;    // "Enable Transparency" (hidden and disabled)
  int32_t keyLevel = 0;         // 0 "&601", 1 "&709"; the dialog keeps it for itself

  void OnInitDialog();
  void OnOK();

private:
  bool m_obelShaping = true;  // the graphics-engine shape switch, written back as it was read
};

}  // namespace kesto
