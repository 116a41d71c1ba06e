#include "app/ui/ProgramBrowserMessages.h"

#include <QMessageBox>
#include <QApplication>

#include "app/MainFrame.h"
#include "browser/BrowserAssetAdding.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "media/ui/AnimationExportRun.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/TextCodec.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

CTimelineDoc* ActiveSceneDocument() {
  CMfcglView* view = GetActiveCanvasView();
  return view ? view->GetDocument() : nullptr;
}

std::vector<std::string> SceneTexts() {
  std::vector<std::string> texts;
  CTimelineDoc* doc = ActiveSceneDocument();
  CSceneGraph* scene = doc ? doc->GetSceneGraph() : nullptr;
  if (!scene) return texts;
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (!element || element->GetKind() != KindTextWindow) continue;
    if (auto* window = dynamic_cast<CWindow2D*>(element))
      texts.push_back(Utf16ToUtf8(window->Engine().DLObject().GetWideText()));
  }
  return texts;
}

void ShowBrowserMessage(const std::string& text) { QMessageBox::information(QApplication::activeWindow(), "Kesto", QString::fromStdString(text)); }

// Saves the scene unless it is saved already, then draws the canvas into the thumbnail.
bool SaveAndCaptureThumbnail(bool alreadySaved, CDib* thumbnail) {
  CMfcglView* view = GetActiveCanvasView();
  CTimelineDoc* doc = view ? view->GetDocument() : nullptr;
  if (!doc) return false;
  if (!alreadySaved) {
    const std::string path = doc->GetCurrentMessagePath();
    if (path.empty() || !doc->OnSaveDocument(path)) {
      ShowBrowserMessage("Cannot save Kesto file");
      return false;
    }
  }
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!RenderCanvasThumbnail(*view, {}, width, height, rgba)) return true;  // stored without a picture
  thumbnail->CreateDibFromPixels(width, height, rgba.data(), 32, nullptr, CDib::pfRgb);
  return true;
}

}  // namespace

void InstallProgramBrowserMessages(BrowserFrameHost& host) {
  host.saveToDatabase = [](CBrowserDoc& doc, int kind) {
    if (kind != kAssetMessages) return;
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
    SaveMessageToBrowser(doc, store, "");
  };
}

}  // namespace kesto
