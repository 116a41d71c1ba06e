/*
 * Sends the canvas's scene to the Tavisk server and fetches pictures from it. An export asks the
 * server for the picture size, has the canvas draw at that size, converts the pixels and transfers
 * them; an import checks that the still exists, reads its pixels and hands them to the canvas.
 * Both dialogs start from CTaviskFile::latestInfo, and the export writes its texts back there just
 * before the transfer, so they carry over to the next dialog.
 */
#include "interchange/TaviskExchange.h"

#include <algorithm>

#include "interchange/ServerCallWatch.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

TaviskExport::Runner& ExportRunner() {
  static TaviskExport::Runner runner;
  return runner;
}

TaviskImport::Runner& ImportRunner() {
  static TaviskImport::Runner runner;
  return runner;
}

// The export's destination last chosen, for the next export of this run of the program.
int g_lastDestination = 0;

// A position outside the table falls back to 0, "Air Channel 1", so the result can index
// kTaviskChannels without a further check.
int Position(int position) { return position >= 0 && position < int(kTaviskChannels.size()) ? position : 0; }

}  // namespace

std::vector<uint8_t> TaviskPixelsFromCapture(const uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return {};
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> out(row * size_t(height));
  for (int y = 0; y < height; ++y) {
    // With 480 rows, output row 0 is read from captured row 479.
    const uint8_t* from = rgba + size_t(height - 1 - y) * row;
    uint8_t* to = out.data() + size_t(y) * row;
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      const unsigned a = from[3];
      to[3] = uint8_t(a);
      for (int c = 0; c < 3; ++c) {
        const unsigned value = from[c];
        // Index 2 - c swaps red and blue. Colour 64 at alpha 128 gives 127.5 + 0.5, so 128; colour
        // 200 at alpha 100 would give 510 and is held at 255. Alpha 0 is taken apart to avoid
        // dividing by zero.
        to[2 - c] = a == 0 ? uint8_t(value) : uint8_t(std::min(255.0, double(value) * 255.0 / double(a) + 0.5));
      }
    }
  }
  return out;
}

// ---- export ------------------------------------------------------------------------------------------

int TaviskExport::DoModal() { return ExportRunner() ? ExportRunner()(*this) : IDCANCEL; }
void TaviskExport::SetRunner(Runner runner) { ExportRunner() = std::move(runner); }
int TaviskExport::RememberedDestination() { return g_lastDestination; }

void TaviskExport::OnInitDialog() {
  if (!m_canvas) return;
  const TaviskFileInfo& info = CTaviskFile::latestInfo;
  stillId = info.text[0];
  description = info.text[15];
  // The eight fields occupy texts 16 to 23 of the record; OnOK must write them to the same places.
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = info.text[16 + i];
  further = {info.text[28], info.text[29]};
  destination = Position(g_lastDestination);
}

bool TaviskExport::OnOK() {
  if (!m_canvas || !m_canvas->capture) return false;
  destination = Position(destination);
  // Remembered before anything is sent, so the choice survives a failed or refused export too.
  g_lastDestination = destination;
  const std::string code = kTaviskChannels[size_t(destination)].code;
  CTaviskFile still(stillId, 0);
  still.SetCancel(ServerCallGivenUp);
  // Only a still number can hold an earlier picture worth asking about; a channel is sent to
  // without a question.
  if (destination == kTaviskFileItem) {
    TaviskFileInfo existing;
    if (still.GetFileInfo(existing) && AskUser(kTaviskOverwriteText, kTaviskExportCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
  }
  int width = 0, height = 0;
  still.GetSize(width, height);
  if (width == -1 || width <= 0 || height <= 0) {
    AskUser(kTaviskConnectFailedText, kTaviskExportCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  still.Close();
  still.Connect(1);
  std::vector<uint8_t> captured;
  // The conversion reads width x height x 4 bytes, 1399680 for 720 x 486, so a shorter buffer must
  // be refused here.
  if (!m_canvas->capture(width, height, captured) || captured.size() < size_t(width) * size_t(height) * 4) return false;
  const std::vector<uint8_t> pixels = TaviskPixelsFromCapture(captured.data(), width, height);
  TaviskFileInfo& info = CTaviskFile::latestInfo;
  // The shared record changes only once the capture has succeeded; an earlier failure leaves it as
  // it was.
  info.text[0] = stillId.substr(0, TaviskFileInfo::kMaxText);
  for (size_t i = 0; i < fields.size(); ++i) info.text[16 + i] = fields[i].substr(0, TaviskFileInfo::kMaxText);
  info.text[15] = description.substr(0, TaviskFileInfo::kMaxText);
  return still.TransferToTavisk(code, pixels.data(), nullptr) == 1;
}

// ---- import ------------------------------------------------------------------------------------------

int TaviskImport::DoModal() { return ImportRunner() ? ImportRunner()(*this) : IDCANCEL; }
void TaviskImport::SetRunner(Runner runner) { ImportRunner() = std::move(runner); }

void TaviskImport::OnInitDialog() {
  // The box starts blank while the last still is kept, so "File" without typing fetches that one.
  // Once the box changes, its text replaces it, even when empty.
  m_stillId = CTaviskFile::latestInfo.text[0];
  stillIdText.clear();
  asObject = false;
  source = 0;
}

void TaviskImport::OnStillIdChanged(const std::string& text) {
  stillIdText = text;
  m_stillId = text;
}

bool TaviskImport::OnImport() {
  source = Position(source);
  const std::string code = source == kTaviskFileItem ? m_stillId : std::string(kTaviskChannels[size_t(source)].code);
  if (!m_canvas || !m_canvas->import) return false;
  CTaviskFile still(code, 0);
  still.SetCancel(ServerCallGivenUp);
  TaviskFileInfo info;
  if (!still.GetFileInfo(info) || !info.Exists()) return false;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (!still.GetImageData(pixels, width, height)) return false;
  still.Close();
  return m_canvas->import(code, pixels, width, height, asObject);
}

}  // namespace kesto
