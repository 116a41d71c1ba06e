// The clip devices scripts ask for, and the playlist documents they open, find and create through the
// program's playlist template: it keeps one playlist document, so "the open playlists" are that one
// when it exists.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "automation/ApplicationWindows.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "playlist/PlayListDoc.h"

namespace kesto {
namespace {

constexpr UINT kPlaylistWork = 1638;  // playlist work handed to the user-interface thread

// The template's documents and frames belong to the user-interface thread.
IDispatch* OnInterface(const std::function<IDispatch*()>& work) {
  IDispatch* result = nullptr;
  RunOnUserInterface(kPlaylistWork, [&] {
    result = work();
    return LRESULT(0);
  });
  return result;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// Through the program's window when it opens playlists, else through the template alone.
CPlayListDoc* OpenThroughProgram(CPlaylistDocTemplate* docTemplate, const std::string& path) {
  if (std::optional<CPlayListDoc*> opened = GetApplicationWindows().OpenPlaylistDocument(path)) return *opened;
  return docTemplate != nullptr ? docTemplate->OpenDocumentFile(path) : nullptr;
}

IDispatch* Handed(CPlayListDoc* document) {
  if (document == nullptr) return nullptr;
  document->AddRef();
  return document;
}

}  // namespace

IDispatch* IAutomationServices::OpenPlaylist(const std::string* given) {
  const bool none = given == nullptr;
  const std::string text = none ? std::string() : *given;
  return OnInterface([&]() -> IDispatch* {
    const std::string* path = none ? nullptr : &text;
    CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate();
    const std::string full = path != nullptr && !path->empty() ? FullPath(*path) : std::string();
    CPlayListDoc* open = docTemplate != nullptr ? docTemplate->GetDocument() : nullptr;
    if (open != nullptr && path != nullptr) {
      if (path->empty() || SameText(FullPath(open->GetPathName()), full)) return Handed(open);
    }
    // The first open playlist was asked for and there is none.
    if (path != nullptr && path->empty()) return nullptr;
    return Handed(OpenThroughProgram(docTemplate, full));
  });
}

IDispatch* IAutomationServices::CreateCustomPlaylist(const std::string& name, const std::string& control) {
  return OnInterface([&]() -> IDispatch* {
    CPlaylistDocTemplate* docTemplate = GetPlaylistDocTemplate();
    if (docTemplate != nullptr && !control.empty()) docTemplate->layoutText = control;
    CPlayListDoc* open = docTemplate != nullptr ? docTemplate->GetDocument() : nullptr;
    if (open != nullptr && SameText(open->GetPlainTitle(), name)) return Handed(open);
    if (control.empty()) return nullptr;
    CPlayListDoc* created = OpenThroughProgram(docTemplate, std::string());
    // A template the program made just now takes the control text too.
    if (docTemplate == nullptr && GetPlaylistDocTemplate() != nullptr) GetPlaylistDocTemplate()->layoutText = control;
    if (created == nullptr) return nullptr;
    created->SetTitle(name);
    return Handed(created);
  });
}

bool IAutomationServices::IsDeviceAvailable(const std::string& name) {
  bool available = false;
  RunOnUserInterface(kPlaylistWork, [&] {
    CAllHardware* device = FindClipDevice(name);
    available = device != nullptr && device->IsConnected(0);
    return LRESULT(0);
  });
  return available;
}

}  // namespace kesto
