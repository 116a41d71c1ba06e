#include "app/ui/ProgramBrowserMessages.h"

#include <QMessageBox>
#include <QApplication>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramQuantelExchange.h"
#include "app/ui/ProgramTaviskExchange.h"
#include "browser/BrowserAssetAdding.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "media/ui/AnimationExportRun.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/TextCodec.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/RowText.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

CTimelineDoc* ActiveSceneDocument() {
  CMfcglView* view = GetActiveCanvasView();
  return view ? view->GetDocument() : nullptr;
}

// The active scene's elements in scene order, for the row-text reader.
class ActiveSceneView : public IRowTextView {
public:
  std::vector<CPrimitive*> ActiveSceneElements() const override {
    std::vector<CPrimitive*> elements;
    CTimelineDoc* doc = ActiveSceneDocument();
    CSceneGraph* scene = doc ? doc->GetSceneGraph() : nullptr;
    if (!scene) return elements;
    for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node))
      if (CPrimitive* element = node->GetPrimitive()) elements.push_back(element);
    return elements;
  }
};

// The scene's words for the message's description: a line per row of each text window's free text and
// template fields; clocks and timers say nothing.
std::vector<std::string> SceneTexts() {
  if (ActiveSceneDocument() == nullptr) return {};
  const ActiveSceneView view;
  CRowText reader(&view);
  const CRowText::Lines* lines = reader.SceneLines();
  std::vector<std::string> texts;
  // The reader's 8-bit codes are the text's Windows characters; the record stores UTF-8.
  if (lines)
    for (const std::string& line : *lines) texts.push_back(Utf16ToUtf8(Cp1252ToUtf16(line)));
  return texts;
}

void ShowBrowserMessage(const std::string& text) { QMessageBox::information(QApplication::activeWindow(), "Kesto", QString::fromStdString(text)); }

// Saves the scene unless it is saved already, then draws the canvas into the thumbnail.
bool SaveAndCaptureThumbnail(bool alreadySaved, CDib* thumbnail) {
  CMfcglView* view = GetActiveCanvasView();
  CTimelineDoc* doc = view ? view->GetDocument() : nullptr;
  if (!doc) return false;
  return doc->SaveAndCaptureThumbnail(alreadySaved, [view, thumbnail] {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // A canvas that cannot render leaves the record without a picture.
    if (RenderCanvasThumbnail(*view, {}, width, height, rgba))
      thumbnail->CreateDibFromPixels(width, height, rgba.data(), 32, nullptr, CDib::pfRgb);
  });
}

MessageStoreHost ProgramMessageStore() {
  MessageStoreHost store;
  store.hasCanvas = [] { return ActiveSceneDocument() != nullptr; };
  store.fileNameNumber = [](const std::string& path) { return GetFileNameNumber(path); };
  store.messageNumber = [] { return ActiveSceneDocument() ? ActiveSceneDocument()->GetMessageNumber() : 0; };
  store.messagePath = [] {
    return ActiveSceneDocument() ? ActiveSceneDocument()->GetCurrentMessagePath() : std::string();
  };
  store.sceneTexts = SceneTexts;
  store.saveAndCapture = [](bool alreadySaved, bool, CDib* thumbnail, std::string*) {
    return SaveAndCaptureThumbnail(alreadySaved, thumbnail);
  };
  store.showMessage = ShowBrowserMessage;
  return store;
}

// The active scene's canvas view takes browser pictures, Tavisk stills and Quantel images.
CanvasImportHost ProgramCanvasImport() {
  CanvasImportHost host;
  host.importImage = [](const std::string& path, const std::string& title, int32_t kind) {
    // A Tavisk still is the server's: its pixels come from the store, not from a file.
    if (kind == kImportTaviskStill) return ImportTaviskStillToCanvas(path, true);
    CMfcglView* view = GetActiveCanvasView();
    return view != nullptr && view->ImportImageFile(path, title, kind, false) != nullptr;
  };
  host.fireEvent = [](int32_t event) {
    if (CTimelineDoc* doc = ActiveSceneDocument()) doc->Host().FireKestoEvent(event, 0, nullptr);
  };
  host.taviskStillName = [](const std::string& title, std::string& name) {
    CTaviskFile still(title, 0);
    TaviskFileInfo info;
    // A store that does not answer leaves the name empty as for a missing still.
    name = still.GetFileInfo(info) ? info.text[1] : std::string();
    return true;
  };
  host.showMessage = ShowBrowserMessage;
  return host;
}

}  // namespace

void InstallProgramBrowserMessages(BrowserFrameHost& host) {
  host.messageStore = ProgramMessageStore();
  host.canvasImport = ProgramCanvasImport();
  host.saveToDatabase = [](CBrowserDoc& doc, int kind) {
    if (kind == kAssetMessages) SaveMessageToBrowser(doc, ProgramMessageStore(), "");
    CKestoApp* app = GetKestoApp();
    if (kind == kAssetFonts) SaveCurrentFontStyle(doc, app ? app->GetStyleDoc() : nullptr, ActiveSceneDocument());
    if (kind == kAssetTaviskStills) ExportCanvasToTavisk(true);
    if (kind == kAssetQuantel) ExportCanvasToQuantel();
  };
  host.exportToTavisk = [] { ExportCanvasToTavisk(true); };
}

void AddSavedMessageToBrowser(CBrowserDoc& doc, const std::string& path) {
  SaveMessageToBrowser(doc, ProgramMessageStore(), path);
}

}  // namespace kesto
