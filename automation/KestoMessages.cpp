// The application object's members on messages, files and document data: opening and reading
// messages (through the main frame's read, under the program's read rules), recording, the message
// number, folder and kind, whole messages as data blocks, and the main frame's keys and windows.
//
// They act on the first open scene document and its canvas on the user-interface thread: a call from
// another thread hands its work there and raises any error after the work came back.

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets_db/AssetReferences.h"
#include "automation/ApplicationFiles.h"
#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/AutomationShell.h"
#include "automation/CanvasProxy.h"
#include "automation/KestoObject.h"
#include "automation/MessageData.h"
#include "automation/ScriptingHost.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/ToggleFile.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "media/clip/ClipPrimitive.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kDocumentWork = 1636;  // document work handed to the user-interface thread
// ReadPrev sends this in wParam where ReadNext sends 0. Both use the same message, so this value
// is all that tells the two steps apart.
constexpr WPARAM kReadPrevious = 0x80000000u;
constexpr int32_t kPartialSaveFlag = 16;
// ReadMorvent and an Empty SetMessageData both pass this to EraseChannel, so the two ways of
// emptying the channel erase alike.
constexpr int32_t kLoadEraseFlags = 28;

// The events a data block's load raises.
enum MessageDataEvent : int32_t { kEventRead = 0, kEventLoading = 3, kEventLoaded = 4, kEventLoadFailed = 5 };

// Null while there is no main frame, so each caller tests it before use.
IAutomationFrame* MessagesFrame() { return AutomationMainFrame(); }

// Looked up afresh for each piece of work, because opening a file can change which document is
// active. Callers must expect null.
CTimelineDoc* SceneDocument() { return CTimelineDoc::GetActiveSceneDoc(); }

// Runs the work on the user-interface thread; its answer.
template <class Work>
LRESULT OnInterface(Work&& work) {
  // The work is held by reference and writes into the caller's locals, which are read as soon as
  // this returns. That is correct only because the call waits for the work to finish; a posted
  // call would write into a dead stack frame.
  return RunOnUserInterface(kDocumentWork, [&]() -> LRESULT { return work(); });
}

// Open's and Read's option: a text is kept as text, anything else counts as a Boolean.
struct OpenOption {
  bool flag = false;
  bool isText = false;
  std::string text;
};
// A text that converts to a Boolean sets both parts: "True" gives flag true and text "True". A
// text that does not convert, such as "Lower third", keeps flag false and only its text.
OpenOption OptionOf(const Variant& value) {
  OpenOption option;
  // A script may pass a variable by reference, so the value behind it is fetched before its type
  // is tested; otherwise a text in a variable would not show as VT_BSTR.
  const Variant given = FollowReferences(value).Dereferenced();
  if (given.Type() == VT_BSTR) {
    option.isText = true;
    option.text = given.Str();
    Variant converted;
    if (SUCCEEDED(VariantChangeType(converted, given, 0, VT_BOOL))) option.flag = converted.BoolValue() != VARIANT_FALSE;
    return option;
  }
  option.flag = OptionalBool(given) != 0;
  return option;
}

std::string WithoutBlanks(std::string text) {
  // Blanks inside the text go too, not only those at its ends. The lambda takes unsigned char
  // because isspace is undefined for negative values, which a plain char above 127 can be.
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
  return text;
}


// The bytes an array argument holds (bytes or integers, of any element kind); false for anything else.
bool BytesOfArray(const Variant& value, std::vector<uint8_t>& out) {
  const Variant given = FollowReferences(value).Dereferenced();
  const SafeArray* array = given.ArrayValue();
  if (array == nullptr || array->Dimensions() != 1) return false;
  // An array of unsigned bytes is copied whole; other element kinds go through the slower loop,
  // which checks each element.
  if (array->ElementType() == VT_UI1) {
    out.assign(array->Bytes().begin(), array->Bytes().end());
    return true;
  }
  out.clear();
  out.reserve(array->TotalElements());
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element))) return false;
    // The elements may be Variants themselves, so each is unwrapped before its type is tested.
    const Variant plain = FollowReferences(element).Dereferenced();
    switch (plain.Type()) {
      case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
        // Only the low eight bits are kept, so a signed -56 becomes 200 again, which is how a
        // block made by BlockVariant comes back unchanged. A larger number is cut: 300 gives 44.
        out.push_back(uint8_t(plain.IntValue() & 0xFF));
        break;
      // One unsuitable element refuses the whole array. The output may already hold the bytes
      // before it, so callers must not use it after false.
      default: return false;
    }
  }
  return true;
}

// The document's message serialized into memory as a message file holds it; false when it fails.
bool SerializeMessage(CTimelineDoc& document, std::vector<uint8_t>& out) {
  CToggleFile file;
  // The output is replaced only after the write succeeded; on failure the caller's vector stays as
  // it was.
  if (!document.WriteToFile(file, true)) return false;
  out.assign(file.Data(), file.Data() + file.GetLength());
  return true;
}

Variant BlockVariant(const std::vector<uint8_t>& block) {
  // The script gets signed bytes, so byte 200 appears as -56. BytesOfArray masks the sign away
  // when the block is handed back.
  SafeArray array = SafeArray::Vector(VT_I1, uint32_t(block.size()));
  for (size_t i = 0; i < block.size(); ++i) array.PutAt(i, Variant::Integer(VT_I1, int8_t(block[i])));
  return Variant::Array(std::move(array));
}

void FireDocumentEvent(int32_t event, CFrameBuffer* channel) {
  // Without a channel the event still goes out, with number 0 and no scene.
  const Variant number(int32_t(channel ? channel->GetNumber() : 0));
  GetScriptingHost().FireKestoEventEx(event, &number, channel ? channel->GetCurrentScene() : nullptr);
}

// The text names a file filter takes: "Text (*.txt)" is described by the whole text and matches
// "*.txt"; anything else matches all files.
FileDialogRequest FilterOf(const Variant& value) {
  FileDialogRequest request;
  request.title = "Select File";
  request.description = "All Files (*.*)";
  request.pattern = "*.*";
  const Variant given = FollowReferences(value).Dereferenced();
  if (given.Type() != VT_BSTR) return request;
  const std::string& text = given.Str();
  const size_t open = text.find('(');
  // The closing bracket is searched from the opening one on, so a stray ")" earlier in the text
  // does not count.
  const size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
  if (close == std::string::npos) return request;
  request.description = text;
  // "Images (*.png; *.jpg)" gives the pattern "*.png;*.jpg": the brackets are left out and the
  // blank after the semicolon is removed.
  request.pattern = WithoutBlanks(text.substr(open + 1, close - open - 1));
  return request;
}

}  // namespace

std::optional<std::string> IApplicationFiles::ResolveAssetPath(const std::string& reference) {
  std::string path;
  // The leading qualifier picks the free function. Inside this member the plain name would find
  // the member itself, which takes other arguments.
  if (!::kesto::ResolveAssetPath(reference.c_str(), &path)) return std::nullopt;
  return path;
}

// ---- opening and reading ----

Variant CKestoObject::Open(const DispatchArgs& args) {
  const std::string& path = args.Str(0);
  const OpenOption option = OptionOf(args[1]);
  IApplicationFiles& files = GetApplicationFiles();
  // An empty path is a request for the open command, not an error, and the option plays no part in
  // it.
  if (path.empty()) {
    OnInterface([&] {
      files.ShowFileOpenCommand();
      return LRESULT(0);
    });
    return {};
  }
  std::optional<std::string> resolved = files.ResolveAssetPath(path);
  // The code below dereferences the resolved path without a further test, so it relies on this
  // call not returning.
  if (!resolved) RaiseAutomationError(kAutoErrFileNotFound, "File specified in Kesto.Open was not found");
  const LRESULT opened = OnInterface([&] {
    IAutomationFrame* frame = MessagesFrame();
    // The frame's read takes the option as the open's add-as-new-scene mark.
    if (frame) frame->SetOpenOverride(option.flag);
    const bool done = files.OpenDocument(*resolved, option.flag);
    // Cleared before the result is looked at, so that a failed open does not leave its option in
    // force for the next read.
    if (frame) frame->ClearOpenOverride();
    if (!done) return LRESULT(0);
    // Asked for only after the open, so that the name below goes to the document that is active
    // then.
    CTimelineDoc* document = SceneDocument();
    if (document && option.isText) {
      std::string narrow;
      // When the wide name is not accepted, the narrow text that call left behind is set as the
      // path name instead.
      if (!document->SetWidePathName(Utf8ToUtf16(option.text), narrow, true)) document->SetPathName(narrow, true);
    }
    return LRESULT(1);
  });
  if (opened == 0) RaiseAutomationError(kAutoErrFileNotFound, "File specified in Kesto.Open was not found");
  return {};
}

Variant CKestoObject::Read(const DispatchArgs& args) {
  const Variant message = FollowReferences(args[0]).Dereferenced();
  const OpenOption option = OptionOf(args[1]);
  // A number (or what converts to one) becomes the current message; a text, nothing or an error
  // reads the current one as it is.
  std::optional<int32_t> number;
  // A text never selects a message here, not even "12"; the number 12 does. VT_ERROR is how COM
  // passes an omitted optional argument.
  if (message.Type() != VT_EMPTY && message.Type() != VT_BSTR && message.Type() != VT_ERROR) {
    Variant converted;
    if (SUCCEEDED(VariantChangeType(converted, message, 0, VT_I4))) number = converted.I4();
  }
  std::string failure;
  int32_t reading = 0;
  bool asked = false;
  const LRESULT read = OnInterface([&] {
    IAutomationFrame* frame = MessagesFrame();
    CTimelineDoc* document = SceneDocument();
    // The read message below carries no number (both parameters are 0), so the number has to be
    // set on the document before it is sent.
    if (number && document) document->SetMessageNumber(*number);
    // Kept for the error text, which is put together after the work came back.
    if (document) reading = document->GetMessageNumber();
    // Leaves asked false, so this 0 is not taken for a failed read and raises nothing.
    if (frame == nullptr || frame->GetHub() == nullptr) return LRESULT(0);
    asked = true;
    frame->SetOpenOverride(option.flag);
    const LRESULT done = frame->GetHub()->Send(frame->GetReceiver(), msg::kReadMessage, 0, 0);
    // Cleared straight after the send, whatever it answered, so the option holds for this one
    // read.
    frame->ClearOpenOverride();
    // Fetched here, on the interface thread and right after the failure, before another read can
    // replace it.
    if (done == 0) failure = frame->LastReadFailure();
    return done;
  });
  // A read the main frame failed is the caller's error, with what the operator was told (without a
  // main frame nothing was asked).
  if (asked && read == 0)
    RaiseAutomationError(kAutoErrFileNotFound,
                         failure.empty() ? "Message " + std::to_string(reading) + " was not read" : failure);
  return {};
}

Variant CKestoObject::ReadNext(const DispatchArgs&) {
  IAutomationFrame* frame = MessagesFrame();
  // Unlike Read, the answer is dropped: a step that finds nothing or fails raises no error for the
  // script.
  if (frame && frame->GetHub()) frame->GetHub()->Send(frame->GetReceiver(), msg::kReadNextMessage, 0, 0);
  return {};
}

Variant CKestoObject::ReadPrev(const DispatchArgs&) {
  IAutomationFrame* frame = MessagesFrame();
  if (frame && frame->GetHub()) frame->GetHub()->Send(frame->GetReceiver(), msg::kReadNextMessage, kReadPrevious, 0);
  return {};
}

Variant CKestoObject::FileSelect(const DispatchArgs& args) {
  const FileDialogRequest request = FilterOf(args[0]);
  std::optional<std::string> chosen;
  OnInterface([&] {
    // Without a dialog service nothing is shown and the choice stays unset, which the script
    // receives as an empty text.
    if (IFileDialogService* dialog = GetFileDialogService()) chosen = dialog->SelectFile(request);
    return LRESULT(0);
  });
  return Variant(chosen.value_or(std::string()));
}

Variant CKestoObject::ReadMorvent(const DispatchArgs& args) {
  const std::string& name = args.Str(0);
  const Variant text = FollowReferences(args[1]).Dereferenced();
  // Anything but a text, including an omitted argument, counts as an empty text.
  const std::string given = text.Type() == VT_BSTR ? text.Str() : std::string();
  const LRESULT read = OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    IApplicationFiles& files = GetApplicationFiles();
    // Without the translator nothing is erased either: the canvas keeps what it shows.
    if (GetBoundCanvasView() == nullptr || document == nullptr || !files.HasMorventTranslator()) return LRESULT(0);
    document->EraseChannel(kLoadEraseFlags);
    files.ReadMorventMessage(name, given);
    // True says that the canvas, document and translator were there and the read was carried out;
    // the outcome of the read itself is not looked at.
    return LRESULT(1);
  });
  return Variant::Bool(read != 0);
}

// ---- recording ----

namespace {

// A record that could not be saved (a full disk, a missing folder) is the script's error, with the reason.
void RecordOrRaise(int32_t flags) {
  std::string reason;
  const LRESULT saved = OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    // With no document there is nothing to save, and that counts as success: the script gets no
    // error.
    if (document == nullptr || document->RecordMessage(flags)) return LRESULT(1);
    reason = document->GetLastSaveError();
    return LRESULT(0);
  });
  // With the reason "disk full" the script sees "Cannot save Kesto file: disk full"; without a
  // reason the colon is left out too.
  if (saved == 0) RaiseAutomationError(kAutoErrFileGroup, "Cannot save Kesto file" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

Variant CKestoObject::Record(const DispatchArgs&) {
  RecordOrRaise(0);
  return {};
}

Variant CKestoObject::AltRecord(const DispatchArgs&) {
  RecordOrRaise(kPartialSaveFlag);
  return {};
}

Variant CKestoObject::CtrlRecord(const DispatchArgs& args) {
  const Variant what = FollowReferences(args[0]).Dereferenced();
  const LRESULT result = OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    if (document == nullptr) return LRESULT(0);
    // Set before the choice is made, so that whichever kind of recording follows, the target is
    // the current message's path.
    document->SetRecordTarget(document->GetCurrentMessagePath());
    switch (ChooseCtrlRecord(what)) {
      case CtrlRecordChoice::TemplateData: return LRESULT(document->RecordTemplateData() ? 1 : 0);
      // The three text choices differ only in the number passed: 0 for all text, 1 from the cursor
      // to the end, 2 for the current row. They answer true without a result to check.
      case CtrlRecordChoice::AllText: document->RecordTextSelection(0); return LRESULT(1);
      case CtrlRecordChoice::CursorToEnd: document->RecordTextSelection(1); return LRESULT(1);
      case CtrlRecordChoice::CurrentRow: document->RecordTextSelection(2); return LRESULT(1);
      case CtrlRecordChoice::WithOptions: break;
    }
    return LRESULT(document->RecordWithOptions(false) ? 1 : 0);
  });
  return Variant::Bool(result != 0);
}

// ---- the message number, folder, kind and GUID ----

Variant CKestoObject::GetMessage(const DispatchArgs&) {
  CTimelineDoc* document = SceneDocument();
  // 0 stands for a missing document or canvas as well as for message 0, so a caller cannot tell
  // these apart by the number.
  return Variant(int32_t(document && GetBoundCanvasView() ? document->GetMessageNumber() : 0));
}

void CKestoObject::SetMessage(const DispatchArgs&, const Variant& value) {
  // Converted before the hand-over, so only a plain integer goes to the other thread.
  const int32_t number = VariantToInt(value);
  OnInterface([&] {
    if (CTimelineDoc* document = SceneDocument()) document->SetMessageNumber(number);
    return LRESULT(0);
  });
}

Variant CKestoObject::GetMessagePath(const DispatchArgs&) {
  IAutomationFrame* frame = MessagesFrame();
  return Variant(frame ? frame->GetMessagesDirectory() : std::string());
}

void CKestoObject::SetMessagePath(const DispatchArgs&, const Variant& value) {
  const std::string folder = value.Str();
  OnInterface([&] {
    // Sets the folder under the same "MESSAGES" key that MessageType uses to form a message's
    // path.
    if (IAutomationFrame* frame = MessagesFrame()) frame->SetAssetDirectory("MESSAGES", folder);
    return LRESULT(0);
  });
}

Variant CKestoObject::MessageType(const DispatchArgs& args) {
  const int32_t number = args.I4(0);
  IAutomationFrame* frame = MessagesFrame();
  CTimelineDoc* document = SceneDocument();
  // -1 means that the kind could not be asked for at all.
  if (frame == nullptr || document == nullptr) return Variant(int32_t(-1));
  // The path is formed from the number given, so any message can be asked about without making it
  // the current one.
  const std::string path = document->FormatAssetPath(number, "MESSAGES", ".kst");
  return Variant(MessageKindOf(frame->GetMessageKind(path)));
}

Variant CKestoObject::GetMessageGUID(const DispatchArgs&) {
  std::string guid;
  OnInterface([&] {
    if (CTimelineDoc* document = SceneDocument()) guid = document->GetMessageGuid();
    return LRESULT(0);
  });
  return Variant(guid);
}

void CKestoObject::SetMessageGUID(const DispatchArgs&, const Variant& value) {
  const std::string guid = value.Str();
  OnInterface([&] {
    if (CTimelineDoc* document = SceneDocument()) document->SetMessageGuid(guid);
    return LRESULT(0);
  });
}

// ---- whole messages as data ----

Variant CKestoObject::GetMessageData(const DispatchArgs& args) {
  const Variant refresh = FollowReferences(args[0]).Dereferenced();
  // Only a true Boolean renews the copy; a number such as 1 does not.
  const bool renew = refresh.Type() == VT_BOOL && refresh.BoolValue() != VARIANT_FALSE;
  std::vector<uint8_t> block;
  OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    if (document == nullptr) return LRESULT(0);
    // The serialized copy stays with the document and is reused, so changes made to the scene
    // since then show up only when the caller asks for a renewal. After SetMessageData the copy
    // holds the bytes that were loaded.
    if (document->GetMessageCopy() == nullptr || renew) {
      auto copy = std::make_unique<std::vector<uint8_t>>();
      // The new copy is built aside and handed over only when complete. If this fails the old copy
      // survives, but the call answers Empty.
      if (!SerializeMessage(*document, *copy)) return LRESULT(0);
      document->SetMessageCopy(std::move(copy));
    }
    const std::vector<uint8_t>& bytes = *document->GetMessageCopy();
    // Packed while still on the interface thread, because the copy belongs to the document and may
    // be replaced once the work returns.
    block = PackMessageData(bytes.data(), bytes.size());
    return LRESULT(1);
  });
  if (block.empty()) return {};
  return BlockVariant(block);
}

Variant CKestoObject::WriteMessageData(const DispatchArgs& args) {
  const std::string& path = args.Str(0);
  std::vector<uint8_t> block;
  OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    std::vector<uint8_t> bytes;
    // Serialized afresh each time; the document's kept copy is neither used nor changed, unlike in
    // GetMessageData.
    if (document == nullptr || !SerializeMessage(*document, bytes)) return LRESULT(0);
    block = PackMessageData(bytes.data(), bytes.size());
    return LRESULT(1);
  });
  if (block.empty() || path.empty()) return Variant::Bool(false);
  std::string error;
  // The file is written on the calling thread from the finished block. A failure is logged and
  // answered with false, not raised.
  if (!WriteMessageDataFile(path, block, error)) {
    AutomationLog("Plugin", 7, "WriteMessageData to %s failed: %s", path.c_str(), error.c_str());
    return Variant::Bool(false);
  }
  return Variant::Bool(true);
}

Variant CKestoObject::SetMessageData(const DispatchArgs& args) {
  const Variant data = FollowReferences(args[0]).Dereferenced();
  // An omitted argument does nothing at all, whereas an Empty value erases the channel below.
  if (data.Type() == VT_ERROR) return {};
  if (data.Type() == VT_EMPTY) {
    OnInterface([] {
      CTimelineDoc* document = SceneDocument();
      if (document == nullptr) return LRESULT(0);
      ITimelineCanvas* canvas = document->GetCanvas();
      // The canvas is marked as toggling for the length of the erase only; the mark must come off
      // again before returning.
      if (canvas) canvas->SetToggling(true);
      document->EraseChannel(kLoadEraseFlags);
      if (canvas) canvas->SetToggling(false);
      return LRESULT(1);
    });
    return {};
  }
  std::vector<uint8_t> block;
  // A value that is no usable array, or an empty one, is ignored without an error or a log line.
  if (!BytesOfArray(data, block) || block.empty()) return {};
  std::vector<uint8_t> bytes;
  // A block that does not give exactly its stated bytes loads nothing: the scene stays as it is.
  if (!UnpackMessageData(block.data(), block.size(), bytes)) {
    AutomationLog("Plugin", 7, "SetMessageData: a message data block of %zu bytes was refused", block.size());
    return {};
  }
  OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    if (document == nullptr) return LRESULT(0);
    // A copy is stored, not the vector itself, because the same bytes are read into the scene
    // below.
    document->SetMessageCopy(std::make_unique<std::vector<uint8_t>>(bytes));
    // The order listeners see is loading (3), then either failed (5) and nothing more, or loaded
    // (4) followed by read (0) once the title is set.
    FireDocumentEvent(kEventLoading, document->GetCurrentChannel());
    CToggleFile file;
    file.Write(bytes.data(), bytes.size());
    file.SetLength(bytes.size());
    // Writing leaves the position behind the last byte; without going back the read would find
    // nothing.
    file.SeekToBegin();
    const bool read = document->ReadFromFile(file, true);
    // Asked for again after the read instead of reusing the earlier channel, so the closing events
    // name the one that is current now.
    CFrameBuffer* channel = document->GetCurrentChannel();
    if (!read) {
      FireDocumentEvent(kEventLoadFailed, channel);
      return LRESULT(0);
    }
    FireDocumentEvent(kEventLoaded, channel);
    IAutomationFrame* frame = MessagesFrame();
    if (frame) frame->SetTitle(document->GetTitle());
    FireDocumentEvent(kEventRead, channel);
    if (CSceneGraph* graph = document->GetSceneGraph()) graph->ActivateTransitionFromProperty();
    return LRESULT(1);
  });
  return {};
}

// ---- windows, keys and the last read ----

Variant CKestoObject::CloseWindow(const DispatchArgs& args) {
  const std::string& title = args.Str(0);
  OnInterface([&] {
    GetApplicationFiles().CloseChildWindow(title);
    return LRESULT(0);
  });
  return {};
}

Variant CKestoObject::ActivateFrame(const DispatchArgs& args) {
  const std::string& name = args.Str(0);
  const LRESULT done = OnInterface([&] { return LRESULT(GetApplicationFiles().ActivateWindow(name) ? 1 : 0); });
  return Variant::Bool(done != 0);
}

Variant CKestoObject::FontKey(const DispatchArgs& args) {
  const std::string& key = args.Str(0);
  OnInterface([&] {
    GetApplicationFiles().FontKey(key);
    return LRESULT(0);
  });
  return {};
}

Variant CKestoObject::ColorKey(const DispatchArgs& args) {
  const std::string& key = args.Str(0);
  const LRESULT done = OnInterface([&] { return LRESULT(GetApplicationFiles().ColorKey(key) ? 1 : 0); });
  return Variant::Bool(done != 0);
}

Variant CKestoObject::GetLastCGRead(const DispatchArgs&) { return m_lastCGRead; }

void CKestoObject::SetLastCGRead(const DispatchArgs&, const Variant& value) {
  // Stored before the conversion, so a value with no text form is still returned by GetLastCGRead
  // although the document's path name stays as it was.
  m_lastCGRead = FollowReferences(value).Dereferenced();
  Variant text;
  if (FAILED(VariantChangeType(text, m_lastCGRead, 0, VT_BSTR))) return;
  OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    if (document == nullptr) return LRESULT(0);
    std::string narrow;
    // As in Open, the narrow text serves when the wide name is refused, but here the wide attempt
    // passes false as its last argument.
    if (!document->SetWidePathName(Utf8ToUtf16(text.Str()), narrow, false)) document->SetPathName(narrow, true);
    return LRESULT(1);
  });
}

Variant CKestoObject::GetComponents(const DispatchArgs& args) {
  const int32_t kind = args.I4(0);
  std::string list;
  OnInterface([&] {
    CTimelineDoc* document = SceneDocument();
    CSceneGraph* graph = document && GetBoundCanvasView() ? document->GetSceneGraph() : nullptr;
    if (graph == nullptr) return LRESULT(0);
    const std::string separator = ",";
    // Each name goes in front, so the last one found comes first and the list ends with a comma:
    // a.avi then b.avi gives "b.avi,a.avi,". Repeated names are kept.
    auto put = [&](const std::string& name) { list = name + separator + list; };
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
      CPrimitive* element = node->GetPrimitive();
      if (element == nullptr) continue;
      // Kind 2 lists clips with video and kind 10 clips with audio, so a clip with both appears
      // under either kind.
      if (kind == 2 || kind == 10) {
        auto* clip = dynamic_cast<CClipPrimitive*>(element);
        const CClipData* data = clip ? clip->GetClipRecord() : nullptr;
        if (data && (kind == 2 ? data->GetVideo() : data->GetAudio())) put(data->GetAviFile());
      } else if (kind == 6) {
        if (auto* flipbook = dynamic_cast<CFlipbookPrimitive*>(element); flipbook && !flipbook->FirstFile.empty())
          put(flipbook->FirstFile);
      } else if (kind == 3) {
        auto* image = dynamic_cast<C2DObjectPrimitive*>(element);
        // An image whose data is embedded in the scene is passed over, as is one with an empty
        // path.
        if (image && image->embedImageData == 0) {
          const std::string path = image->GetPathProperty();
          if (!path.empty()) put(path);
        }
      } else if (kind == 4 || kind == 5) {
        auto* window = dynamic_cast<CWindow2D*>(element);
        if (window == nullptr) continue;
        std::vector<std::string> names;
        if (kind == 4) {
          window->CollectFileNames(&names);
        } else {
          // The font names arrive as one tab-separated text; empty pieces, as between two tabs,
          // are dropped.
          std::istringstream fonts(window->CollectFontNames());
          for (std::string name; std::getline(fonts, name, '\t');)
            if (!name.empty()) names.push_back(name);
        }
        for (const std::string& name : names) put(name);
      }
    }
    return LRESULT(1);
  });
  return Variant(list);
}

// ---- the program's hooks ----

namespace {
IFileDialogService* g_fileDialog = nullptr;
IApplicationFiles* g_applicationFiles = nullptr;
IApplicationFiles g_noApplicationFiles;
}  // namespace

void SetFileDialogService(IFileDialogService* service) { g_fileDialog = service; }
IFileDialogService* GetFileDialogService() { return g_fileDialog; }
// Only the pointer is kept and nothing here deletes it, so the object must live until another, or
// null, is set. Null brings back the default object.
void SetApplicationFiles(IApplicationFiles* files) { g_applicationFiles = files; }
IApplicationFiles& GetApplicationFiles() { return g_applicationFiles ? *g_applicationFiles : g_noApplicationFiles; }

Variant CKestoObject::GetStartUpStatus(const DispatchArgs&) {
  IAutomationFrame* frame = MessagesFrame();
  CMfcglView* canvas = GetBoundCanvasView();
  // 0 is no main frame, 1 a frame without a canvas, 3 both. Without a frame the answer is 0 even
  // if a canvas is bound, and 2 never occurs.
  const int32_t status = frame == nullptr ? 0 : (canvas == nullptr ? 1 : 3);
  AutomationLog("Main", status == 3 ? 1 : 7, "StartUpStatus called by %s, returning %x (Main=0x%x, Canvas=0x%x)",
                m_prefix.c_str(), unsigned(status), frame != nullptr ? 1u : 0u, canvas != nullptr ? 1u : 0u);
  return Variant(status);
}

}  // namespace kesto
