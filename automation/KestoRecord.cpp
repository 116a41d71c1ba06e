// Record from scripts: the canvas document's record operations.
#include <algorithm>
#include <cctype>

#include "automation/CanvasProxy.h"
#include "automation/KestoObject.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"

namespace kesto {
namespace {

CTimelineDoc* CanvasDocument() {
  CMfcglView* view = GetBoundCanvasView();
  return view != nullptr ? view->GetDocument() : nullptr;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

CtrlRecordChoice ChooseCtrlRecord(const Variant& what) {
  if (what.Type() != VT_BSTR) return CtrlRecordChoice::WithOptions;
  const std::string lower = Lower(what.Str());
  std::string compact = lower;
  compact.erase(std::remove_if(compact.begin(), compact.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
                compact.end());
  if (compact.find("templatedata") != std::string::npos) return CtrlRecordChoice::TemplateData;
  if (compact.find("scenetree") != std::string::npos) return CtrlRecordChoice::WithOptions;
  if (compact.find("alltext") != std::string::npos) return CtrlRecordChoice::AllText;
  if (compact.find("cursor") != std::string::npos) return CtrlRecordChoice::CursorToEnd;
  if (lower == "currentrow") return CtrlRecordChoice::CurrentRow;
  return CtrlRecordChoice::WithOptions;
}

Variant CKestoObject::Record(const DispatchArgs&) {
  if (CTimelineDoc* document = CanvasDocument()) document->RecordMessage(0);
  return {};
}

Variant CKestoObject::AltRecord(const DispatchArgs&) {
  if (CTimelineDoc* document = CanvasDocument()) document->RecordMessage(kRecordFlagDocumentPath);
  return {};
}

Variant CKestoObject::CtrlRecord(const DispatchArgs& args) {
  CTimelineDoc* document = CanvasDocument();
  if (document == nullptr) return Variant::Bool(false);
  document->SetRecordTarget(document->GetCurrentMessagePath());
  switch (ChooseCtrlRecord(args[0])) {
    case CtrlRecordChoice::TemplateData: return Variant::Bool(document->RecordTemplateData());
    case CtrlRecordChoice::AllText: document->RecordTextSelection(0); return Variant::Bool(true);
    case CtrlRecordChoice::CursorToEnd: document->RecordTextSelection(1); return Variant::Bool(true);
    case CtrlRecordChoice::CurrentRow: document->RecordTextSelection(2); return Variant::Bool(true);
    case CtrlRecordChoice::WithOptions: break;
  }
  return Variant::Bool(document->RecordWithOptions(false));
}

}  // namespace kesto
