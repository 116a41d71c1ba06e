/*
 * Lets callers of the object model drive video capture on the boards: it sends command strings,
 * moves a capture between two boards and reads a board's picture into an image file or a canvas
 * element. Whatever touches a board goes through the object's board table, and the table defined
 * here looks its board up again at each call. SaveFrame and TransferToCanvas share ReadPicture,
 * which gives tightly packed RGBA rows. The plain commands answer with nothing and are dropped
 * when there is no table; the transfer and picture members answer with a result code.
 */
#include "automation/VideoCaptureProxy.h"

#include <Magick++.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/ImageFiles.h"
#include "outside/velmar2dcg/Dib.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

constexpr int32_t kBoards = 6;
// With steps of 100 ms, Transfer waits up to 51 steps, about 5.1 s, for both boards to be free,
// and then up to 50 steps, 5 s, for the source to finish.
constexpr int32_t kTransferAttempts = 51;
constexpr int32_t kBusySteps = 50;
constexpr uint32_t kStepMs = 100;
// TransferToCanvas finds its node again by this name alone, so once that node is renamed the next
// transfer adds a new one.
constexpr const char* kCaptureNodeName = "Video Capture";

std::atomic<IZirnBoardTable*> g_boardTable{nullptr};
std::function<bool()>& MainFrameCheck() {
  static std::function<bool()> check;
  return check;
}

// The format must hold exactly one %d; a result longer than 63 characters would be cut.
std::string Format(const char* format, int32_t a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// Sleeps one step while the user-interface thread keeps running its messages.
void PumpedStep() {
  // Messages run at least once a step, and the sleeps are at most 10 ms so the window stays
  // responsive. The last sleep is cut to the time left: 4 ms before the deadline it sleeps 4.
  // Message handlers can change state meanwhile, so callers must check their conditions again
  // after a step.
  IWaitClock& clock = GetWaitClock();
  const uint64_t deadline = clock.TickCount() + kStepMs;
  for (;;) {
    PumpPendingMessages();
    const uint64_t now = clock.TickCount();
    if (now >= deadline) return;
    clock.Sleep(uint32_t(std::min<uint64_t>(10, deadline - now)));
  }
}

// Gives "jpg" for "shot.JPG" and an empty string for a path without an extension. The cast to
// unsigned char is needed because tolower is undefined for negative values.
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

// ---- the board table ----

CZirnBoardTable::Resolver CZirnBoardTable::TarqChannelsOf(std::function<CFrameBufferMgr*()> manager) {
  // The manager is asked at each lookup, so the resolver follows channels that come and go. A
  // missing channel and one of another class both end as null, since dynamic_cast passes null
  // through. The result is a plain pointer that owns nothing; use it for the call at hand and
  // don't store it.
  return [manager = std::move(manager)](int32_t board) -> CZirnInterface* {
    CFrameBufferMgr* channels = manager ? manager() : nullptr;
    if (channels == nullptr) return nullptr;
    std::shared_ptr<CFrameBuffer> channel = channels->FindChannelByKindAndBoard(board, kBoardKindTarq);
    auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get());
    return tarq ? tarq->GetZirnInterface() : nullptr;
  };
}

CZirnInterface* CZirnBoardTable::Board(int32_t board) {
  // Boards run from 0 to 5. The resolver is tested too, because calling an empty std::function
  // throws.
  if (board < 0 || board >= kBoards || !m_resolver) return nullptr;
  return m_resolver(board);
}

bool CZirnBoardTable::IsBoardReady(int32_t board) {
  CZirnInterface* zirn = Board(board);
  return zirn != nullptr && zirn->IsBooted();
}

// A missing board, one that has not booted and a failed query all read as not busy. Callers that
// need a working board must ask IsBoardReady first, as Transfer does.
bool CZirnBoardTable::IsBoardBusy(int32_t board) {
  CZirnInterface* zirn = Board(board);
  bool busy = false;
  return zirn != nullptr && zirn->IsBooted() && zirn->IsBoardBusy(busy) && busy;
}

// 0 means no usable board; ReadFrame and ReadPicture turn it away with their test for more than 5
// lines.
int32_t CZirnBoardTable::GetLineCount(int32_t board) {
  CZirnInterface* zirn = Board(board);
  if (zirn == nullptr || !zirn->IsBooted()) return 0;
  return zirn->IsPal() ? 576 : 486;
}

bool CZirnBoardTable::ReadFrame(int32_t board, std::vector<uint8_t>& frame) {
  CZirnInterface* zirn = Board(board);
  const int32_t lines = GetLineCount(board);
  // DBltPixels is an entry of the loaded library, so both the library and the entry are tested
  // before the call.
  if (zirn == nullptr || lines <= 5 || !IsZirnLibraryLoaded() || !Zirn().DBltPixels) return false;
  // The board's output as it shows it, 720 BGRA pixels a line; the picture starts at line 7.
  const int32_t outputLines = lines + kCaptureFirstLine;
  std::vector<uint8_t> output(size_t(720) * size_t(outputLines) * 4, 0);
  if (Zirn().DBltPixels(zirn->GetBoardNumber(), 0, 0, -outputLines, 720, output.data(), 1, 1) == 0) return false;
  // The frame is sized for all lines at kCaptureLineBytes each, but the picture is packed from its
  // start at kCapturePictureWidth * 4 bytes a row. ReadPicture relies on that packing, so the two
  // must change together.
  frame.assign(size_t(lines) * kCaptureLineBytes, 0);
  // The last row read is lines - 6 + kCaptureFirstLine, which stays inside the rows fetched above.
  const int32_t rows = lines - 5;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = output.data() + size_t(y + kCaptureFirstLine) * 720 * 4;
    uint8_t* d = frame.data() + size_t(y) * kCapturePictureWidth * 4;
    for (int32_t x = 0; x < kCapturePictureWidth; ++x, s += 4, d += 4) {
      // Swaps blue and red, turning BGRA into RGBA: the bytes 10, 20, 30, 255 become 30, 20, 10,
      // 255.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return true;
}

bool CZirnBoardTable::SendCommand(int32_t board, const std::string& command) {
  CZirnInterface* zirn = Board(board);
  return zirn != nullptr && zirn->IsBooted() && zirn->SendCommand(command);
}

// Only the pointer is stored, so the caller keeps ownership and must keep the table alive while it
// is set.
void SetZirnBoardTable(IZirnBoardTable* table) { g_boardTable.store(table); }
IZirnBoardTable* GetZirnBoardTable() { return g_boardTable.load(); }
void SetMainFrameCheck(std::function<bool()> check) { MainFrameCheck() = std::move(check); }

bool MainWindowIsMainFrame() {
  const std::function<bool()>& check = MainFrameCheck();
  // An installed check decides alone; when it says no, the main frame is not looked up as well.
  if (check) return check();
  return AutomationMainFrame() != nullptr;
}

// ---- the object ----

void CVideoCaptureProxy::Send(int32_t board, const std::string& command) {
  if (m_table != nullptr) m_table->SendCommand(board, command);
}

void CVideoCaptureProxy::SendDisplay(int32_t sample, bool flag, int32_t board) {
  Send(board, Format(flag ? "\\VZ\\F\\%d\\1\\\\" : "\\VZ\\F\\%d\\\\", sample));
}

void CVideoCaptureProxy::SendCapture(int32_t a, int32_t board, int32_t c) {
  Send(board, Format("\\VZ\\S\\1\\0\\%d\\\\", c));
  Send(board, Format("\\VZ\\B\\%d\\\\", a));
}

Variant CVideoCaptureProxy::CaptureAllSamples(const DispatchArgs& args) {
  const int32_t a = args.I4(0), board = args.I4(1), c = args.I4(2), d = args.I4(3);
  char text[96];
  std::snprintf(text, sizeof text, "\\VZ\\S\\%d\\%d\\%d\\\\", c + 1, a, d);
  Send(board, text);
  Send(board, "\\VZ\\B\\0\\\\");
  return {};
}

Variant CVideoCaptureProxy::DisplayAllSamples(const DispatchArgs& args) {
  // Sample number 0 addresses all samples at once.
  SendDisplay(0, args.Bool(0), args.I4(1));
  return {};
}

Variant CVideoCaptureProxy::DisplaySample(const DispatchArgs& args) {
  SendDisplay(args.I4(0), args.Bool(1), args.I4(2));
  return {};
}

Variant CVideoCaptureProxy::CaptureSample(const DispatchArgs& args) {
  SendCapture(args.I4(0), args.I4(1), args.I4(2));
  return {};
}

Variant CVideoCaptureProxy::Display(const DispatchArgs& args) {
  const int32_t sample = args.I4(0);
  // Other numbers are ignored without an error, which also keeps out 0, the number for all
  // samples. DisplaySample has no such limit.
  if (sample >= 1 && sample <= 8) SendDisplay(sample, args.Bool(1), args.I4(2));
  return {};
}

Variant CVideoCaptureProxy::Blank(const DispatchArgs& args) {
  Send(args.I4(0), "\\PB\\\\");
  return {};
}

Variant CVideoCaptureProxy::PreviewOn(const DispatchArgs& args) {
  Send(args.I4(0), "\\VD\\1\\\\");
  return {};
}

Variant CVideoCaptureProxy::PreviewOff(const DispatchArgs& args) {
  Send(args.I4(0), "\\VD\\0\\\\");
  return {};
}

Variant CVideoCaptureProxy::CleanMotionArtifacts(const DispatchArgs& args) {
  Send(args.I4(0), "\\VN\\\\");
  return {};
}

Variant CVideoCaptureProxy::Transfer(const DispatchArgs& args) {
  const int32_t source = args.I4(0), target = args.I4(1);
  const std::string& command = args.Str(2);
  // The order of the tests decides the code: one board given twice answers kSourceNotReady when it
  // isn't ready, and kSameBoard only when it is.
  if (m_table == nullptr || !m_table->IsBoardReady(source)) return Variant(int32_t(kSourceNotReady));
  if (!m_table->IsBoardReady(target)) return Variant(int32_t(kTargetNotReady));
  if (source == target) return Variant(int32_t(kSameBoard));
  for (int32_t attempt = 0; attempt < kTransferAttempts; ++attempt) {
    // Both boards are asked again on each attempt, since either may have become busy during the
    // last step.
    if (!m_table->IsBoardBusy(source) && !m_table->IsBoardBusy(target)) {
      m_table->SendCommand(source, Format("\\VC\\%d\\D\\N\\0\\\\", target));
      // Only the source is watched here. After 50 steps the call gives up, and the caller's
      // command is then not sent.
      for (int32_t step = 0; m_table->IsBoardBusy(source); ++step) {
        if (step >= kBusySteps) return Variant(int32_t(kTransferTimeout));
        PumpedStep();
      }
      // The caller's own command goes to the source only once the copy has ended, so it cannot
      // overtake it.
      m_table->SendCommand(source, command);
      return Variant(int32_t(kOk));
    }
    PumpedStep();
  }
  return Variant(int32_t(kStillBusy));
}

bool CVideoCaptureProxy::ReadPicture(int32_t board, std::vector<uint8_t>& rgba, int32_t& height) {
  if (m_table == nullptr) return false;
  const int32_t lines = m_table->GetLineCount(board);
  std::vector<uint8_t> frame;
  if (lines <= 5 || !m_table->ReadFrame(board, frame)) return false;
  // Must match the rows ReadFrame fills: 576 lines give 571 rows, 486 give 481. The outputs count
  // only when the result is true, as height is set before the size test.
  height = lines - 5;
  const size_t bytes = size_t(height) * kCapturePictureWidth * 4;
  if (frame.size() < bytes) return false;
  rgba.assign(frame.begin(), frame.begin() + std::ptrdiff_t(bytes));
  return true;
}

Variant CVideoCaptureProxy::SaveFrame(const DispatchArgs& args) {
  const int32_t board = args.I4(0);
  const std::string& path = args.Str(1);
  if (m_table == nullptr) return Variant(int32_t(kNoBoardTable));
  const std::string ext = LowerExtension(path);
  // The format follows from the extension, and is settled before the board is read. Only these
  // four spellings pass: "jpeg" and "tiff" are turned down.
  const char* format = ext == "bmp" ? "BMP" : ext == "jpg" ? "JPEG" : ext == "tif" ? "TIFF" : ext == "tga" ? "TGA" : nullptr;
  if (format == nullptr) return Variant(int32_t(kBadExtension));
  std::vector<uint8_t> rgba;
  int32_t height = 0;
  if (!ReadPicture(board, rgba, height)) return Variant(int32_t(kImageError));
  gl::InstallImagePolicy();
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const std::filesystem::path target(path);
  // The temporary file sits in the target's folder because a rename can't cross file systems. The
  // process number keeps two programs apart: "shot.bmp" is first written as
  // "shot.bmp.kesto-1234.tmp" by process 1234.
  std::filesystem::path temporary = target;
  temporary += ".kesto-" + std::to_string(::getpid()) + ".tmp";
  try {
    Magick::Image image(size_t(kCapturePictureWidth), size_t(height), "RGBA", Magick::CharPixel, rgba.data());
    // The format has to be named here and in the write below, because the temporary name ends in
    // ".tmp" and says nothing about it.
    image.magick(format);
    image.matte(false);
    image.write(std::string(format) + ":" + temporary.string());
    std::filesystem::rename(temporary, target);
  } catch (const std::exception&) {
    std::error_code ignored;
    // The error_code form doesn't throw, so a file that was never created or can't be removed
    // still leads to kImageError.
    std::filesystem::remove(temporary, ignored);
    return Variant(int32_t(kImageError));
  }
  return Variant(int32_t(kOk));
}

Variant CVideoCaptureProxy::TransferToCanvas(const DispatchArgs& args) {
  const int32_t board = args.I4(0);
  if (!MainWindowIsMainFrame()) return Variant(int32_t(kNoMainFrame));
  CMfcglView* view = GetBoundCanvasView();
  if (view == nullptr) return Variant(int32_t(kNoCanvas));
  CTimelineDoc* document = view->GetDocument();
  CSceneGraph* scene = document ? document->GetSceneGraph() : nullptr;
  if (scene == nullptr) return Variant(int32_t(kNoScene));
  C2DObjectPrimitive* element = nullptr;
  if (CNode* node = scene->FindNodeByName(kCaptureNodeName)) {
    CPrimitive* existing = node->GetPrimitive();
    if (existing == nullptr) return Variant(int32_t(kNoCaptureElement));
    // A node of that name holding something other than an image element is left alone, and a new
    // node is added further down.
    if (existing->IsImageElement()) element = dynamic_cast<C2DObjectPrimitive*>(existing);
  }
  const bool reused = element != nullptr;
  std::vector<uint8_t> rgba;
  int32_t height = 0;
  // Read before the element is touched, so a failed read leaves an existing picture on the canvas
  // as it was.
  if (!ReadPicture(board, rgba, height)) return Variant(int32_t(kBuildFailed));
  RECT client = view->ClientRect();
  // At least 1, so that a window without a client area doesn't cause a division by zero in the
  // scales below.
  const int32_t canvasWidth = std::max<int32_t>(1, client.right - client.left);
  const int32_t canvasHeight = std::max<int32_t>(1, client.bottom - client.top);
  CDib picture;
  if (!picture.CreateDibFromPixels(kCapturePictureWidth, height, rgba.data(), 32, nullptr, CDib::pfRgb)) {
    return Variant(int32_t(kBuildFailed));
  }
  // Owns a new element until the node takes it, so an early return frees it.
  std::unique_ptr<C2DObjectPrimitive> made;
  if (!reused) {
    made = std::make_unique<C2DObjectPrimitive>();
    element = made.get();
  }
  // Releasing and building the element's resources needs the view's context; it is given back
  // below only if this call obtained it.
  const bool current = view->MakeContextCurrent(true);
  element->finalName = 1;
  element->ReleaseResources(true, true);
  double scaleX = 1.0, scaleY = 1.0;
  const bool built =
      element->BuildPixelFrame(picture, kCapturePictureWidth, height, kCapturePictureWidth, height, &scaleX, &scaleY, 0, false);
  if (current) view->MakeContextCurrent(false);
  if (!built && !reused) return Variant(int32_t(kBuildFailed));  // the new element goes with `made`
  // The scale is the picture's share of the canvas: 571 rows on a canvas 1142 high give a scaleY
  // of 0.5. It is fixed for the canvas size at the time of the transfer, which is stored with it.
  element->scaleX = double(kCapturePictureWidth) / canvasWidth;
  element->scaleY = double(height) / canvasHeight;
  element->sourceWidth = canvasWidth;
  element->sourceHeight = canvasHeight;
  element->SetHostDirty(true);
  element->SetBoardDirty(true);
  if (!reused) {
    // release() hands the element over to the node, so `made` no longer frees it. The name is set
    // before the node enters the scene, where the next transfer looks for it.
    auto* node = new CNode(made.release(), scene, true);
    node->SetName(kCaptureNodeName);
    scene->AddNode(node, nullptr, -1, false);
  }
  view->Invalidate();
  return Variant(int32_t(kOk));
}

namespace {

DispatchTable MakeVideoCaptureTable() {
  using C = CVideoCaptureProxy;
  constexpr VARTYPE I = VT_I4, B = VT_BOOL;
  // Entries 9 and 10 are second names for CaptureSample and DisplaySample, so VideoCaptureDisplay
  // takes any sample number while Display keeps to 1 to 8. The numbers at the line ends follow the
  // order of the list, and an entry put in the middle would shift them.
  return MemberList<C>()
      .Method("CaptureAllSamples", {I, I, I, I}, VT_EMPTY, &C::CaptureAllSamples)         // 1
      .Method("DisplayAllSamples", {B, I}, VT_EMPTY, &C::DisplayAllSamples)               // 2
      .Method("DisplaySample", {I, B, I}, VT_EMPTY, &C::DisplaySample)                    // 3
      .Method("CaptureSample", {I, I, I}, VT_EMPTY, &C::CaptureSample)                    // 4
      .Method("Transfer", {I, I, VT_BSTR}, VT_I4, &C::Transfer)                           // 5
      .Method("Display", {I, B, I}, VT_EMPTY, &C::Display)                                // 6
      .Method("SaveFrame", {I, VT_BSTR}, VT_I4, &C::SaveFrame)                            // 7
      .Method("Blank", {I}, VT_EMPTY, &C::Blank)                                          // 8
      .Method("VideoCaptureSample", {I, I, I}, VT_EMPTY, &C::CaptureSample)               // 9
      .Method("VideoCaptureDisplay", {I, B, I}, VT_EMPTY, &C::DisplaySample)              // 10
      .Method("TransferToCanvas", {I}, VT_I4, &C::TransferToCanvas)                       // 11
      .Method("CapturePreviewVideoDisplayOn", {I}, VT_EMPTY, &C::PreviewOn)               // 12
      .Method("CapturePreviewVideoDisplayOff", {I}, VT_EMPTY, &C::PreviewOff)             // 13
      .Method("CaptureCleanMotionArtifacts", {I}, VT_EMPTY, &C::CleanMotionArtifacts)     // 14
      .Build();
}

}  // namespace

const DispatchTable& CVideoCaptureProxy::Table() const {
  // Built once at the first call and kept, so the returned reference stays valid after the object
  // has gone.
  static const DispatchTable table = MakeVideoCaptureTable();
  return table;
}

}  // namespace kesto
