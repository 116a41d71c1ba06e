#pragma once
// "Tavisk Export" and "Tavisk Import": the canvas's scene sent as a still (with its description and
// eight user fields) to a still number or to a channel of the Tavisk server, and a still or a channel's
// picture brought into the canvas as an image element or as the background. The classes keep the
// dialogs' values and do what their buttons do; the program shows them through the runners it installs
// (interchange/ui) and gives them the canvas (TaviskCanvas). The still information travels between them
// and the engine in CTaviskFile::latestInfo.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

inline constexpr const char* kTaviskExportCaption = "Tavisk Export";
inline constexpr const char* kTaviskImportCaption = "Tavisk Import";
inline constexpr const char* kTaviskOverwriteText = "File Exists, Overwrite?";
inline constexpr const char* kTaviskConnectFailedText = "Failure Connecting To Tavisk";

// The destinations and sources of the two dialogs in their sorted order, with the codes the server
// takes; "File" stands for a still number.
struct TaviskChannelItem {
  const char* text;
  const char* code;
};
inline constexpr std::array<TaviskChannelItem, 12> kTaviskChannels = {{
    {"Air Channel 1", "CA1"}, {"Air Channel 2", "CA2"}, {"Air Channel 3", "CA3"}, {"File", "File"},
    {"Preview Channel 1", "CP1"}, {"Preview Channel 2", "CP2"}, {"Preview Channel 3", "CP3"},
    {"Virtual Channel 1", "V1"}, {"Virtual Channel 2", "V2"}, {"Virtual Channel 3", "V3"},
    {"Virtual Channel 4", "V4"}, {"Virtual Channel 5", "V5"},
}};
inline constexpr int kTaviskFileItem = 3;

// The canvas of the open scene document as the dialogs use it (the program's composition root makes
// it; both run on the user-interface thread).
struct TaviskCanvas {
  // The scene drawn off-screen at width × height: R, G, B, A with premultiplied colour, the bottom row
  // first (as the GL reads it back). False when it cannot be drawn.
  std::function<bool(int width, int height, std::vector<uint8_t>& rgba)> capture;
  // A picture of the server (B, G, R, A with straight colour, rows from the top) into the canvas as an
  // image element (object) or as the background, under the still's or channel's code.
  std::function<bool(const std::string& code, const std::vector<uint8_t>& bgra, int width, int height, bool asObject)> import;
};

// The export's rule for the captured rows: the rows in reverse order, each pixel from R, G, B, A with
// premultiplied colour to B, G, R, A with straight colour (A copied; with A not 0 every colour c
// becomes min(255, c × 255 / A + 0.5), truncated; with A 0 copied).
std::vector<uint8_t> TaviskPixelsFromCapture(const uint8_t* rgba, int width, int height);

class TaviskExport {
public:
  // Without a canvas the dialog loads nothing and exports nothing.
  explicit TaviskExport(const TaviskCanvas* canvas) : m_canvas(canvas) {}
  // IDOK after a successful export, IDCANCEL otherwise; without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(TaviskExport&)>;
  static void SetRunner(Runner runner);
  bool HasCanvas() const { return m_canvas != nullptr; }

  // ---- what the dialog's controls show ----
  int destination = 0;  // the position in kTaviskChannels
  std::string description, stillId;
  std::array<std::string, 8> fields;
  std::array<std::string, 2> further;  // two texts of the engine's record, not shown

  // ---- its buttons ----
  void OnInitDialog();
  // "&Export": true when the picture was sent (the dialog closes); a question answered No, a server
  // out of reach or a failed transfer keep it open.
  bool OnOK();
  // The position the last export chose (the next dialog starts there).
  static int RememberedDestination();

private:
  const TaviskCanvas* m_canvas;
};

class TaviskImport {
public:
  explicit TaviskImport(const TaviskCanvas* canvas) : m_canvas(canvas) {}
  // IDCANCEL (the dialog stays open after an import; Cancel closes it); without a runner IDCANCEL.
  int DoModal();
  using Runner = std::function<int(TaviskImport&)>;
  static void SetRunner(Runner runner);

  // ---- what the dialog's controls show ----
  int source = 0;            // the position in kTaviskChannels
  std::string stillIdText;   // "S&till ID" as typed
  bool asObject = false;     // "Insert as &Object"; else "Insert as &Background"

  void OnInitDialog();
  // The still-number box changed: its text becomes the still to fetch for "File".
  void OnStillIdChanged(const std::string& text);
  // "&Import": true when the picture came into the canvas; a missing still does nothing.
  bool OnImport();
  // The still to fetch for "File".
  const std::string& StillId() const { return m_stillId; }

private:
  const TaviskCanvas* m_canvas;
  std::string m_stillId;
};

}  // namespace kesto
