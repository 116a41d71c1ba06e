#pragma once
// The "Video Input Settings" dialog without Qt: key capture, video shaping, the capture size, the
// video source, transparency and the key level standard. The caller sets the kind, the channel and the
// values, shows the dialog (ui/VideoSettingsWidget) and reads the values back after OK. Key capture and
// shaping are read from and written to the board's video I/O register (source 0) or the SD mixer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CGL;

namespace kesto {

class CFrameBuffer;

class CVideoSettingsDlg {
public:
  enum Kind : int32_t { kMixer = 0, kVideoRegion = 1, kVideoCapture = 2, kVideoSurface = 3 };
  enum Control : int32_t {
    kDialogId = 344,
    kKeyCaptureBox = 1413,
    kShapingBox = 2131,
    kSizeCombo = 1785,
    kSourceCombo = 1890,
    kTransparencyBox = 2143,
    kKeyLevel601 = 5194,
    kKeyLevel709 = 5195,
  };
  static constexpr uint32_t kKeyCaptureCsrBit = 1u << 11;
  static constexpr uint32_t kShapingCsrBit = 1u << 7;
  struct SourceItem {
    std::string text;
    int32_t data = 0;
  };
  static const std::vector<std::string>& SizeItems();

  // `device`: where the board's video I/O register is read (the Quon board device when null).
  explicit CVideoSettingsDlg(CGL* device = nullptr) : m_device(device) {}

  // ---- the values the caller exchanges ----
  bool keyCapture = false;
  bool videoShaping = false;
  int32_t sizeIndex = -1;
  int32_t sourceIndex = -1;
  bool transparency = false;
  int32_t keyLevel = 0;  // 0 "601", 1 "709"
  int32_t kind = kMixer;
  bool transparencyAllowed = true;
  bool callerFlag = true;  // the caller's own; the dialog does not read it
  CFrameBuffer* channel = nullptr;

  // ---- what the widget shows ----
  std::string caption;
  std::vector<SourceItem> sources;
  bool transparencyEnabled = false;
  bool sizeEnabled = true;
  bool sizeVisible = true;

  void OnInitDialog();
  void OnSourceChanged(int32_t index);
  // Applies the values (without a board channel of its own) and closes.
  void OnOK();

  // How the canvas view of the active document sets the board's key capture and shaper for source 0;
  // without one the board's video I/O register is written directly.
  using BoardVideoSetter = std::function<void(bool keyCapture, bool shaping)>;
  static void SetBoardVideoSetter(BoardVideoSetter setter);

private:
  bool OwnBoardChannel() const;
  int32_t SourceData() const;
  void ReadSettings();

  CGL* m_device;
};

}  // namespace kesto
