// Importing graphics and 3D objects onto the canvas: picture files (layered files merged or one object
// per layer), stills of the Tavisk server and of a Quantel still store, pictures from the clipboard and
// 3D model files; each becomes an element on a new node with its first key frames, or a picture embedded
// in the selected text window. Also the off-screen capture of the channel's pixels that exports and
// thumbnails use.

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The pixels of a Tavisk still, bottom row first as the picture takes them (R, G, B, A bytes), with its
// size; empty when there is none. `name` is a still on the store (a browser's still dropped), or the
// path of a Tavisk clip file a still was written to (the exchange's import).
std::vector<uint32_t> TaviskStillRows(const std::string& name, int* width, int* height) {
  std::error_code error;
  // Only an absolute path to an existing regular file is read as a clip; anything else is taken as
  // a still's name. The error_code overload makes a failed query count as no file instead of
  // throwing.
  if (std::filesystem::path(name).is_absolute() && std::filesystem::is_regular_file(name, error)) {
    CTaviskFile clip(name, 1);
    if (!clip.IsValid()) return {};
    *width = int(clip.Width());
    *height = int(clip.Height());
    return clip.GetImageRowsFromBottom(1);
  }
  CTaviskFile still(name, 0);
  std::vector<uint8_t> bgra;
  // The loop below reads four bytes for each pixel without further checks, so a short buffer has
  // to be turned away here: a 720 x 486 still needs 1,399,680 bytes. A longer buffer passes and
  // its tail is ignored.
  if (!still.GetImageData(bgra, *width, *height) || *width <= 0 || *height <= 0 ||
      bgra.size() < size_t(*width) * size_t(*height) * 4)
    return {};
  still.Close();
  // The store sends B, G, R, A bytes from the top row.
  std::vector<uint32_t> rows(size_t(*width) * size_t(*height));
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) {
      // The rows are turned over: output row 0 reads source row height - 1, and the last output
      // row reads source row 0.
      const uint8_t* p = &bgra[(size_t(*height - 1 - y) * size_t(*width) + size_t(x)) * 4];
      // Red goes to the low byte, so on a little-endian machine the bytes lie as R, G, B, A.
      // Source bytes 10 20 30 FF (hex) become 0xFF102030.
      rows[size_t(y) * size_t(*width) + size_t(x)] =
          uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
    }
  return rows;
}


// Upper bound of the layer probing in CountImageLayers, which otherwise stops only at the first
// index without a size.
constexpr int32_t kMaxLayers = 256;
// Embedding is refused once the engine's new element id reaches this value. The text window's
// object table is keyed by 16 bits, and a larger id would be cut down: 0x10001 would land on key
// 1.
constexpr uint32_t kLargestTableKey = 0xFFFE;

// Does nothing unless a macro is being recorded, so callers need no test of their own. The caller
// supplies the line end.
void ImportRecordLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

// The warning goes through the document's host when there is a document, else through the view's
// host, so the failure is shown in both cases.
void ShowCreateFailure(CTimelineDoc* document, const std::string& text) {
  const std::string message = std::string(CMfcglView::kCreateFailedText) + text;
  if (document)
    document->Host().ShowTopMostWarning(message, "Kesto");
  else
    canvas::ViewHost().ShowMessage(message);
}

// The folder temporary files go in: "TEMP", else the system's.
std::string TemporaryFolder() {
  // A TEMP that is set but empty counts as not set; otherwise the files would be built at the
  // root.
  if (const char* temp = std::getenv("TEMP"); temp && *temp) return temp;
  std::error_code error;
  return std::filesystem::temp_directory_path(error).string();
}

// The extension of a remote name when it is a plain one (letters and digits, up to 8), else none.
std::string SafeExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // The length includes the dot, hence 9 for eight characters. "still.tga" has its dot at 5 and
  // size 9, which leaves 4 and gives ".tga"; a name that ends in its dot gives none.
  if (dot == std::string::npos || dot + 1 >= name.size() || name.size() - dot > 9) return {};
  // One character outside letters and digits rejects the whole extension, so no path separator can
  // get through. The cast is needed because isalnum is undefined for negative char values.
  for (size_t i = dot + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return {};
  return name.substr(dot);
}

}  // namespace

// Reads the setting and also stores it in the static CDib flag. The import calls it just before
// LoadImage for files and Quantel stills, so a changed setting holds from the next import on. A
// missing key or value means off.
bool CMfcglView::ReadNoPreMultiplySetting() {
  HKEY key = nullptr;
  DWORD value = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key) == 0) {
    if (RegGetDword(key, "NoPreMultiply", &value) != 0) value = 0;
    RegCloseKey(key);
  }
  // The value is judged as signed: 1 is on, while 0 and 0xFFFFFFFF, which becomes -1, are off.
  const bool on = int32_t(value) > 0;
  CDib::m_bNoPreMult = on;
  return on;
}

// Gives 0 for a file whose size can't be read, 1 for a plain picture, and for a layered format the
// number of layers found by asking for the size of "path[0]", "path[1]" and so on. With three
// layers the probe of "[3]" fails and the result is 3.
int32_t CMfcglView::CountImageLayers(const std::string& path) {
  if (!CDib::MultipleLayerFile(path)) return CDib::DibSize(path, SIZE{0, 0}).cx > 0 ? 1 : 0;
  int32_t layers = 0;
  while (layers < kMaxLayers) {
    char indexed[64];
    std::snprintf(indexed, sizeof indexed, "[%d]", layers);
    if (CDib::DibSize(path + indexed, SIZE{0, 0}).cx <= 0) break;
    ++layers;
  }
  return layers;
}

// The handlers capture the view's raw pointer, so they may run only while this view exists.
void CMfcglView::InstallImportCommands() {
  CCmdTarget::OnCommand(kCmdImportGraphic, [this](UINT) { OnImportGraphic(); });
  CCmdTarget::OnCommand(kCmdImport3DObject, [this](UINT) { OnImport3DObject(); });
  // "Create a flipbook region" and "Show Flipbook Properties".
  CCmdTarget::OnCommand(kCmdInsertFlipbook, [this](UINT) { OnFlipbookRegion(false); });
  CCmdTarget::OnCommand(kCmdFlipbookProperties, [this](UINT) { OnFlipbookRegion(true); });
  CCmdTarget::OnCommand(kCmdVideoCapture, [this](UINT) { OnVideoCapture(); });
  // Asked anew at each update, so the command's state follows whichever channel is current at that
  // time.
  CCmdTarget::OnUpdate(kCmdVideoCapture, [this](CCmdUI* cmd) {
    const CFrameBuffer* channel = GetCurrentFrameBuffer();
    cmd->Enable(channel != nullptr && channel->SupportsVideoInput());
    cmd->handled = true;
  });
}

void CMfcglView::OnVideoCapture() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  // The conditions are tested again because the command's enabled state is only as recent as its
  // last update.
  if (channel == nullptr || manager == nullptr || !channel->SupportsVideoInput()) return;
  manager->ShowVideoCaptureDialog();
}

void CMfcglView::OnImportGraphic() {
  ICanvasInsertHost& host = canvas::InsertHost();
  if (host.IsFileDialogOpen()) return;
  CanvasFileChoice choice;
  // Without the path option the dialog gets an empty folder instead of the asset folder for
  // images.
  const std::string folder = host.GetPathLoadOption() ? host.GetAssetFolder("Images") : std::string();
  if (!host.RunGraphicFileDialog(CanvasFileType::Graphics, "Import Graphic", folder, &choice) || choice.path.empty())
    return;
  const std::string fileName = Paths::FileName(choice.path);
  const std::string title = Paths::FileTitle(choice.path);
  const int32_t layers = CountImageLayers(choice.path);
  // The merge flag is static and shared by every CDib, so it is kept here and put back after the
  // import.
  const bool mergeBefore = CDib::m_bMergeLayers;
  // A count of 0 comes this way too: the load is still tried, and its failure ends the import.
  if (layers < 2) {
    CDib::m_bMergeLayers = false;
    ImportImageFile(choice.path, title, kSourceFile, false);
  } else if (choice.mergeLayers) {
    CDib::m_bMergeLayers = true;
    ImportImageFile(choice.path, title, kSourceFile, false);
    CDib::m_bMergeLayers = false;
  } else {
    // Each layer is a complete import of its own, with its own embedding question or node. Layer 1
    // of "logo.psd" is loaded from the path with "[1]" appended and named "logo.psd - layer 1".
    for (int32_t i = 0; i < layers; ++i) {
      char indexed[32];
      std::snprintf(indexed, sizeof indexed, "[%d]", i);
      char name[512];
      std::snprintf(name, sizeof name, "%s - layer %d", fileName.c_str(), i);
      ImportImageFile(choice.path + indexed, name, kSourceFile, false);
    }
  }
  CDib::m_bMergeLayers = mergeBefore;
}

// Decides whether a picture goes into the given text window or onto its own node. Every condition
// must hold; the window may be null, which gives false, and nothing is changed.
bool CMfcglView::EmbedImageTest(CWindow2D* window, const std::string& name, bool pointTest) const {
  if (strcasecmp(name.c_str(), "TVObject") == 0) return false;
  if (m_bImeGuard || !window || !window->IsActive()) return false;
  const int32_t kind = window->GetWindowKind();
  if (kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown ||
      kind == CWindow2D::kSpline)
    return false;
  CNode* node = window->GetNode();
  if (!node) return false;
  if (pointTest) {
    // The rectangle's edges count as inside. The mouse position must already be in the same screen
    // coordinates as the window's rectangle.
    const RECT& r = window->m_rcWindowScreen;
    if (m_MouseX < r.left || m_MouseX > r.right || m_MouseY < r.top || m_MouseY > r.bottom) return false;
  }
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.IsPlayoutMode() && host.GetPlayoutLevel(node) > 2) return false;
  const int32_t frame = GetCurrentFrame();
  // The window must be on at the current frame; its in and out frames both count.
  return frame >= node->GetInFrame() && frame <= node->GetOutFrame();
}

// Loads the picture from one of three sources, then either embeds it in the current text window or
// puts it on a new node. The returned pointer is not the caller's to delete: the window's object
// table or the node holds the element. Null means failure or a cancelled question.
CPrimitive* CMfcglView::ImportImageFile(const std::string& path, const std::string& name, int32_t source,
                                        bool pointTest) {
  CTimelineDoc* document = GetDocument();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  CPrimitive* selected = current ? current->GetPrimitive() : nullptr;
  // An empty path loads nothing and answers with the current node's element, if that is a 2D
  // object.
  if (path.empty()) return selected && selected->GetTypeId() == Type2DObject ? selected : nullptr;
  if (!document || !GetActiveSceneGraph()) return nullptr;
  ICanvasInsertHost& host = canvas::InsertHost();

  // ReleaseCurrent needs to know whether the context was current on entry. Every way out between
  // here and the end of loading must call it with this value.
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return nullptr;
  // The unique_ptr holds the element until a window or node takes it over, so each early return
  // frees it.
  std::unique_ptr<C2DObjectPrimitive> image = std::make_unique<C2DObjectPrimitive>();
  std::string failure;
  bool loaded = false;
  if (source == kSourceTavisk) {
    int width = 0, height = 0;
    const std::vector<uint32_t> rows = TaviskStillRows(path, &width, &height);
    if (rows.empty()) {
      failure = kTaviskFailedText;
    } else {
      loaded = image->SetImagePixels(rows.data(), width, height, true);
      const std::string imageName = host.GetTaviskHost() + "." + Paths::FileTitle(path);
      image->SetImageName(imageName.c_str());
      if (!loaded) failure = kTaviskFailedText;
    }
  } else if (source == kSourceQuantel) {
    // The still comes into a file of our own making; the remote name never builds a local path.
    std::string local = TemporaryFolder() + "/kesto-quantel-XXXXXX";
    const std::string extension = SafeExtension(path);
    local += extension;
    std::vector<char> buffer(local.begin(), local.end());
    buffer.push_back('\0');
    // mkstemps creates the file and overwrites the X's in place, hence the writable,
    // null-terminated copy. It finds the X's by the suffix length, 4 for ".tga", so the length
    // passed must match the extension appended above.
    const int fd = mkstemps(buffer.data(), int(extension.size()));
    if (fd < 0) {
      failure = kQuantelFailedText;
    } else {
      // Only the name is needed from here on. The file itself stays, which keeps the name taken
      // until the still is fetched into it.
      close(fd);
      local.assign(buffer.data());
      std::string error;
      if (!host.FetchQuantelStill(path, local, &error)) {
        failure = error.empty() ? kQuantelFailedText : error;
      } else {
        ReadNoPreMultiplySetting();
        loaded = image->LoadImage(local, true);
        // The preference is in thousandths: 1000 gives a pixel aspect of 1.0.
        if (loaded)
          image->SetPixelAspect(double(OutputHost().GetPreference("PIXELASP", 1000)) / 1000.0);
        else
          failure = kQuantelFailedText;
      }
      // The temporary file is removed whether or not the fetch and load succeeded, and only after
      // LoadImage has read it. A failed removal does not fail the import.
      std::error_code ignored;
      std::filesystem::remove(local, ignored);
    }
  } else {
    ReadNoPreMultiplySetting();
    loaded = image->LoadImage(path, true);
    // A picture file that can't be loaded returns null without a message from here, unlike the two
    // remote sources.
    if (!loaded) {
      ReleaseCurrent(wasCurrent);
      return nullptr;
    }
  }
  if (!failure.empty() || !loaded) {
    ReleaseCurrent(wasCurrent);
    ShowCreateFailure(document, failure.empty() ? kQuantelFailedText : failure);
    return nullptr;
  }
  ReleaseCurrent(wasCurrent);
  ImportRecordLine("ActiveCanvas.Scene.ImportFile otImage, \"" + MacroNameText(path) + "\"\r\n");

  CWindow2D* window = GetCurrentTextWindow();
  if (EmbedImageTest(window, name, pointTest)) {
    bool embed = true;
    if (OutputHost().GetPreference("CONFIRM_EMBEDDED_IMAGES", 1) == 1) {
      char question[600];
      std::snprintf(question, sizeof question, kEmbedQuestion, window->GetNode()->GetName().c_str());
      const int answer = AskUser(question, "Kesto", MB_YESNOCANCEL | MB_ICONQUESTION);
      // While modal dialogs are suppressed the answer is not looked at and the picture is
      // embedded. Otherwise Cancel drops the whole import, and No goes on to a node of its own.
      if (!host.IsModalSuppressorOn()) {
        if (answer == IDCANCEL) return nullptr;
        embed = answer == IDYES;
      }
    }
    if (embed) {
      const bool current = IsContextCurrent();
      MakeCurrent();
      CVelmar2dCGDLObject& engine = window->Engine().DLObject();
      // Tested before the engine is touched, so a refusal leaves the text window and its undo
      // state as they were.
      if (engine.Elements().NewElementId() >= kLargestTableKey) {
        ReleaseCurrent(current);
        return nullptr;
      }
      const uint32_t id = engine.AddBmp(CMyElementObj::kImage, image.get(), image->imageWidth, image->imageHeight, name);
      BeginTextEditUndo(window);
      image->SetDrawMode(3);
      image->SetImageName(name.c_str());
      // The plain pointer is taken first because release() below empties the unique_ptr; from then
      // on the shared_ptr in the object table owns the element.
      CPrimitive* made = image.get();
      window->m_pLastInserted = made;
      auto words = std::make_unique<CEmbeddedObjectWords>();
      words->object = std::shared_ptr<C2DObjectPrimitive>(image.release());
      words->kind = CEmbeddedObjectWords::kImage;
      window->m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
      ReleaseCurrent(current);
      RedrawAfterTyping();
      Invalidate();
      return made;
    }
  }

  // Added to the scene on a node of its own.
  std::string nodeName = name;
  // Without a name the node takes the last part of the path, after either kind of slash:
  // "C:\art\logo.png" gives "logo.png".
  if (nodeName.empty()) {
    const size_t slash = path.find_last_of("\\/");
    nodeName = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  ImportRecordLine("ActiveCanvas.Scene.ActiveObject.Name \"" + MacroNameText(nodeName) + "\"\r\n");
  NodePlacement placement;
  placement.name = nodeName;
  double y = 0.0, xs = 1.0, ys = 1.0;
  if (host.GetStillCapturePlacement(&y, &xs, &ys)) {
    placement.y = y;
    placement.xScale = xs;
    placement.yScale = ys;
  }
  // The node owns its element from here on.
  C2DObjectPrimitive* element = image.get();
  placement.element = element;
  CNode* node = CreateNodeForPrimitive(placement);
  // On null the unique_ptr still owns the element and frees it. It may be released only once a
  // node exists, or the element would be deleted twice.
  if (!node) return nullptr;
  (void)image.release();
  Invalidate();
  return element;
}

// Works out a movie's last frame, counted inclusively. Without endWait a given frame that is not
// negative is returned as it is; with endWait it is kept only when it lies after the in frame.
int32_t CMfcglView::MovieOutFrame(const CanvasMovieTiming& timing, double sceneRate, int32_t in, int32_t given,
                                  int32_t defaultLength) {
  int32_t out = given;
  if (!timing.endWait) {
    if (given < 0) {
      const double r = timing.rate;
      const int32_t frames = timing.last - timing.first + 1;
      // At differing rates the length is rescaled to scene frames: movie frames 0 to 99 at 25 in a
      // scene at 50, starting at 10, give 50 / 25 * 100 + 10 - 1 = 209. At equal rates the same
      // movie ends at 109. Rates within 0.01 count as equal.
      if (r > 0.0 && std::abs(sceneRate - r) > 0.01)
        out = int32_t(sceneRate / r * double(frames) + double(in) - 1.0);
      else
        out = timing.last - timing.first + in;
    }
    return out;
  }
  // A missing out frame, being negative, lands here too. With in 10 and a default length of 150
  // the result is 159; the result is at least in + 1 even when the default length is tiny.
  if (out <= in) {
    out = in + 1;
    out = std::max(out, defaultLength + in - 1);
  }
  return out;
}

// Wraps an element in a node, sets its frame range by element type and gives it its first keys.
// When interactive it also adds the node to the scene as an undo step, makes it current and tells
// the views.
CNode* CMfcglView::CreateNodeForPrimitive(const NodePlacement& placement) {
  if (placement.interactive) {
    HANDLE wait = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Nothing ever signals this event, so the wait runs out and is a pause of 100 ms on the
    // calling thread.
    WaitForSingleObject(wait, 100);
    CloseHandle(wait);
  }
  CPrimitive* element = placement.element;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  CTimelineDoc* document = GetDocument();
  // The only failure, and it comes before the node is made. On null the caller therefore still
  // owns the element and has to free it, as the callers here do.
  if (!element || !channel || !graph || !document) return nullptr;
  auto* node = new CNode(element, graph, true);
  m_pCurrentNode = node;
  const int32_t current = channel->GetCurrentFrame();
  const int32_t in = placement.inFrame >= 0 ? placement.inFrame : current;
  const int32_t out = placement.outFrame >= 0 ? placement.outFrame : std::max(GetFrameCount() - 1, 0);
  ICanvasInsertHost& host = canvas::InsertHost();
  const int32_t type = element->GetTypeId();
  CanvasMovieTiming timing;
  // The page starts at frame 0 whatever in frame was asked for; without a given out frame it runs
  // to the last frame, 299 when there are 300.
  if (type == TypeMultiFXPage) {
    node->SetInFrame(0, false);
    node->SetOutFrame(out, false, false);
  } else if (type == TypeFlipbook) {
    node->SetInFrame(current, false);
    auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element);
    int32_t frames = flipbook ? flipbook->FrameCount : 1;
    // Field-based flipbooks use two pictures for each frame: 60 pictures inserted at frame 100
    // last 30 frames and end at 129.
    if (flipbook && flipbook->FieldBased) frames /= 2;
    node->SetOutFrame(placement.outFrame >= 0 ? placement.outFrame : current + frames - 1, false, false);
  } else if (type == TypeMovie && host.GetMovieTiming(element, &timing)) {
    node->SetInFrame(in, false);
    const int32_t length = OutputHost().GetPreference("DEFAULTANIMLENGTH", 150);
    const int32_t movieOut = MovieOutFrame(timing, channel->GetFrameRate(), in, placement.outFrame, length);
    if (movieOut >= 0) node->SetOutFrame(movieOut, false, false);
  } else {
    node->SetInFrame(in, false);
    // With no out frame given, the node keeps the one it was constructed with.
    if (placement.outFrame >= 0) node->SetOutFrame(placement.outFrame, false, false);
  }
  if (placement.interactive) channel->SelectSceneInTree(graph->GetRecord());
  node->SetName(placement.name);
  // Read back from the node because the branches above don't all use the requested in frame; the
  // keys must sit on the node's real first frame.
  const int32_t keyFrame = node->GetInFrame();
  const double keys[][2] = {{XPosition, placement.x}, {YPosition, placement.y}, {ZPosition, -2.0},
                            {XScale, placement.xScale}, {YScale, placement.yScale}, {ZScale, 1.0},
                            {XRotation, 0.0}, {YRotation, 0.0}, {ZRotation, 0.0}};
  for (const auto& [param, value] : keys) node->SetKey(int32_t(param), keyFrame, value, ModeDefault, true);
  // Walks the parameter numbers from TexXScale to TexY4Scale, so this relies on the order of that
  // enumeration.
  for (int32_t p = TexXScale; p <= TexY4Scale; ++p) node->SetKey(p, keyFrame, 1.0, ModeDefault, true);
  // A non-interactive caller gets a node that has not been added to the scene graph or the undo
  // list here.
  if (!placement.interactive) return node;

  auto event = std::make_unique<CUndoAddNode>(node);
  if (event->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  } else {
    // When the undo event does not carry out the insertion, the node is added directly and no undo
    // step is recorded.
    graph->AddNode(node, nullptr, -1, true);
  }
  UpdateAnimationLength(nullptr);
  UpdatePlayButton(node);
  if (!placement.noGridSnap && type != TypeMultiFXPage) SnapNodeToGrid(node);
  document->SetModifiedFlag(true);
  document->SetCurrentNode(node, nullptr);
  document->NotifyViews(nullptr, kHintNodeAdded, node);
  return node;
}

void CMfcglView::OnImport3DObject() {
  ICanvasInsertHost& host = canvas::InsertHost();
  if (host.IsFileDialogOpen()) return;
  // The last folder used is kept between calls, but the path option replaces it with the asset
  // folder each time.
  if (host.GetPathLoadOption() || m_3DObjectFolder.empty()) {
    m_3DObjectFolder = host.GetAssetFolder("3D Objects");
    if (!m_3DObjectFolder.empty() && m_3DObjectFolder.back() != '\\' && m_3DObjectFolder.back() != '/')
      m_3DObjectFolder += '/';
  }
  CanvasFileChoice choice;
  if (!host.RunGraphicFileDialog(CanvasFileType::Objects3D, "Select a 3D Object", m_3DObjectFolder, &choice) ||
      choice.path.empty())
    return;
  const size_t slash = choice.path.find_last_of("\\/");
  // The cut keeps the slash, matching the trailing separator added to the asset folder above:
  // "C:\models\cup.obj" leaves "C:\models\".
  if (slash != std::string::npos) m_3DObjectFolder = choice.path.substr(0, slash + 1);
  // Cleared before loading so that the report after the import lists only what this object lacks.
  host.ClearMissingTextures();
  if (Import3DObject(choice.path, choice.option)) {
    ImportRecordLine("ActiveCanvas.Scene.ImportFile ot3DObj, \"" + choice.path + "\"\r\n");
    host.ReportMissingTextures(Paths::FileName(choice.path));
  }
}

bool CMfcglView::Import3DObject(const std::string& path, int32_t option) {
  (void)option;
  const std::string title = Paths::FileTitle(path);
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  CPrimitive* element = Create3DObjectPrimitive(path, false, false);
  ReleaseCurrent(wasCurrent);
  if (!element) {
    char text[1100];
    std::snprintf(text, sizeof text, kImportFailedText, path.c_str());
    canvas::ViewHost().ShowMessage(text);
    return false;
  }
  NodePlacement placement;
  placement.element = element;
  placement.name = title;
  placement.noGridSnap = true;
  if (!CreateNodeForPrimitive(placement)) {
    // No node took the element, so it is still owned here.
    delete element;
    return false;
  }
  Invalidate();
  return true;
}

CNode* CMfcglView::PasteGraphic() {
  const bool wasCurrent = IsContextCurrent();
  MakeCurrent();
  auto* image = new C2DObjectPrimitive();
  const bool pasted = image->PasteFromClipboard();
  ReleaseCurrent(wasCurrent);
  if (!pasted) {
    delete image;
    canvas::ViewHost().ShowMessage(kPasteFormatText);
    return nullptr;
  }
  NodePlacement placement;
  placement.element = image;
  placement.name = "Graphic";
  CNode* node = CreateNodeForPrimitive(placement);
  if (!node) delete image;
  Invalidate();
  return node;
}

// Renders the channel's current picture into the caller's pixels, through the capture framebuffer
// object, a pixel buffer or the view's own context. The flags changed for the capture are put back
// at the end, so a new return after SetHeldByView(true) would have to restore them too.
void CMfcglView::CapturePixels(int32_t width, int32_t height, uint8_t* pixels, void* extra1, void* extra2,
                               int32_t format, bool useFBO, void* altPBuffer) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  if (!channel || width <= 0 || height <= 0) return;
  IOutputHost& output = OutputHost();
  auto* pbuffer = static_cast<CPBufferContext*>(altPBuffer);
  // A caller's pixel buffer comes first. Otherwise, with more than one board and no framebuffer
  // object asked for, the channel's offscreen context is used.
  if (!pbuffer && !useFBO && manager && manager->GetBoardCount() > 1) pbuffer = channel->GetOffscreenContext(width, height);
  // With neither offscreen target the capture would draw in the view's context, so it is given up
  // during playback and the caller's pixels stay untouched.
  if ((channel->IsPlaying() || channel->IsPreviewPlaying()) && !pbuffer && !useFBO) {
    char text[96];
    std::snprintf(text, sizeof text, kCaptureAbortText, channel->GetNumber());
    output.WriteLog("Main", 7, text);
    return;
  }
  if (output.IsLogging()) {
    char text[160];
    std::snprintf(text, sizeof text, "Canvas CapturePixels on FB%d, %d x %d, FBO=%d, AltPBuf=%p", channel->GetNumber(),
                  width, height, useFBO ? 1 : 0, altPBuffer);
    output.WriteLog("Main", 1, text);
  }
  channel->SetHeldByView(true);
  const bool background = m_bDefaultBackground;
  m_bDefaultBackground = false;
  const bool wasCurrent = IsContextCurrent();
  CFrameBufferObject* fbo = nullptr;
  bool pbufferCurrent = false;
  if (useFBO) {
    MakeCurrent();
    // If the target can't be prepared, fbo stays null and the rendering goes to the view's context
    // without it.
    if (PrepareCaptureTarget(SIZE{width, height}, false, 0)) fbo = GetCaptureTarget();
    if (fbo) fbo->Bind();
  } else if (pbuffer && pbuffer->IsValid(0)) {
    pbufferCurrent = pbuffer->MakeCurrent(true);
  } else {
    MakeCurrent();
  }
  RenderBufferRequest request;
  request.width = width;
  request.height = height;
  request.pixels = pixels;
  request.pixelFormat = format;
  // The two further values: the read's origin (x, y) and its size (width, height), none for all.
  request.origin = static_cast<const int32_t*>(extra1);
  request.readSize = static_cast<const int32_t*>(extra2);
  request.forceViewport = 1;
  SetCapturing(true);
  channel->RenderToBuffer(request);
  SetCapturing(false);
  // Undone in reverse order: the framebuffer object is unbound while its context is still current,
  // and only then are the contexts let go.
  if (fbo) fbo->Unbind();
  if (pbufferCurrent) pbuffer->MakeCurrent(false);
  ReleaseCurrent(wasCurrent);
  m_bDefaultBackground = background;
  channel->SetHeldByView(false);
}

}  // namespace kesto
