/*
 * Stands in for the host's object model and turns what a script does to it into lines of text. A
 * dispatch table built from name lists sends each member to one of four handlers. Child makes a
 * further object with a longer path and writes nothing to the log, while Call, Get and Put append
 * a line that starts with the object's full path. The objects of one tree share a single log, so
 * its lines stand in the order the script acted. Values put are kept per object and handed back by
 * Get.
 */
#include "outside/vbscript/tests/RecordingObject.h"

namespace kesto::vbs::testing {
namespace {

// Read-only members that lead to a further object. Reading one leaves no line of its own; it shows
// up in the path of what is done next, as in "call Kesto.Scene.Play()".
const char* const kChildProperties[] = {"ActiveCanvas", "Scene",     "Selection",     "ActiveObject",
                                        "ActiveTransition", "KestoProperties", "DBLink"};
// Like the child properties but with arguments, which become part of the path: Element("a") on
// Kesto gives an object with the path Kesto.Element("a").
const char* const kChildMethods[] = {"Transition", "Element", "GetEvent", "FrameBuffer", "Effect",
                                     "SelectedTemplate", "SceneByFilename", "Item"};
// Names that write a "call" line and return an empty value. A script that uses a method missing
// from these lists fails with error 438, so a new corpus script may need its names added here.
const char* const kMethods[] = {"Message", "Record", "AltRecord", "Erase", "ClearClip", "Activate", "AddTransition",
                                "DeleteTransition", "Group", "Ungroup", "InsertObject", "ImportFile", "AddFlipbook",
                                "Select", "Play", "ActivateFrame", "Execute", "Toggle", "Backspace", "Tab", "NewLine",
                                "Escape", "End", "Home", "Left", "Right", "Up", "Down", "Delete", "KeyFrame",
                                "AddNode", "HotKey", "SetGPI", "AddEvent", "SetParam", "SelectScene", "SwapPriority",
                                "Open", "Read", "ReadNext", "ReadPrev", "FontKey", "ColorKey", "ExportNodes", "Status",
                                "EndUpdate", "Wait"};
// Readable and writable names; a read and a write each leave a line, and a read returns the value
// last put on the same object.
const char* const kProperties[] = {"Name", "Description", "Priority", "Persistent", "TranslationMode",
                                   "ScalingIncrement", "TwoDFrames", "OverstrikeEnabled", "Visible", "Filename",
                                   "Inpoint", "Outpoint", "Loop", "LoopFrame", "IgnorePauses", "ExternalUpdateEnable",
                                   "ZltUpdateEnable", "AllCaps", "AutoErase", "Justification", "SizeToFit",
                                   "TemplateID", "Type", "Direction", "Duration", "Fade", "InTime", "OutTime",
                                   "HoldLastFrame", "Continuous", "EmbedImageData", "DataSource", "Table", "Field",
                                   "RecordNumber", "Enabled", "SuppressUpdates", "Text", "Level"};

// The parameter list shared by the listed methods: up to four values of whatever kind. Arguments
// drops the unused ones at the end, so the log does not show this fixed count.
const std::vector<VARTYPE> kFourVariants = {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT};

// The cast is unchecked, so a table built here may serve RecordingObject instances only.
RecordingObject* Self(void* self) { return static_cast<RecordingObject*>(self); }

// Writes the arguments as the log shows them. Omitted ones at the end are cut and omitted ones
// between others become "?": 1, omitted, "a", omitted is written as 1, ?, "a".
std::string Arguments(const DispatchArgs& args) {
  size_t count = args.Count();
  // Automation marks a left-out argument with this error code. Both checks are needed, because an
  // error value with another code is a real argument and goes to Describe.
  const auto omitted = [&](size_t i) {
    const Variant& v = FollowReferences(args[i]);
    return v.Type() == VT_ERROR && v.ErrorCode() == DISP_E_PARAMNOTFOUND;
  };
  while (count > 0 && omitted(count - 1)) --count;
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += omitted(i) ? "?" : Describe(args[i]);
  }
  return out;
}

}  // namespace

// References are followed first, so a variable passed by reference is logged by its value. The
// remaining kinds are converted to text by the default branch.
std::string Describe(const Variant& given) {
  const Variant& v = FollowReferences(given);
  switch (v.Type()) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    // The quotes keep the text "1" apart from the number 1; quotes inside the text are not
    // doubled.
    case VT_BSTR: return "\"" + v.Str() + "\"";
    case VT_BOOL: return v.BoolValue() ? "True" : "False";
    case VT_DISPATCH: {
      // A null pointer and an object of another class both fail this cast and are written as
      // Nothing.
      auto* object = dynamic_cast<RecordingObject*>(v.DispatchValue());
      return object ? "<" + object->Path() + ">" : "Nothing";
    }
    default: {
      Variant text;
      if (FAILED(VariantChangeType(text, v, 0, VT_BSTR))) return "?";
      return text.Str();
    }
  }
}

RecordingObject* RecordingObject::Create(std::string path, std::shared_ptr<CallLog> log, bool textIsDefault) {
  // The caller takes over the first reference, so the pointer must go into an attaching holder;
  // one that added a reference would leak the object.
  return new RecordingObject(std::move(path), std::move(log), textIsDefault);
}

// Makes one member per listed name. Each lambda owns a copy of its name and gets the object as
// self at call time, so no table entry is tied to a single instance.
DispatchTable RecordingObject::BuildTable(bool textIsDefault) {
  std::vector<DispatchMember> members;
  for (const char* name : kChildProperties) {
    DispatchMember m{name, MemberKind::ReadOnly, {}, VT_DISPATCH, {}, {}, {}, {}};
    m.get = [n = std::string(name)](void* self, const DispatchArgs& args) { return Self(self)->Child(n, args); };
    members.push_back(std::move(m));
  }
  for (const char* name : kChildMethods) {
    DispatchMember m{name, MemberKind::Method, kFourVariants, VT_DISPATCH, {}, {}, {}, {}};
    m.get = [n = std::string(name)](void* self, const DispatchArgs& args) { return Self(self)->Child(n, args); };
    members.push_back(std::move(m));
  }
  for (const char* name : kMethods) {
    DispatchMember m{name, MemberKind::Method, kFourVariants, VT_VARIANT, {}, {}, {}, {}};
    m.get = [n = std::string(name)](void* self, const DispatchArgs& args) { return Self(self)->Call(n, args); };
    members.push_back(std::move(m));
  }
  for (const char* name : kProperties) {
    DispatchMember m{name, MemberKind::Property, {}, VT_VARIANT, {}, {}, {}, {}};
    m.get = [n = std::string(name)](void* self, const DispatchArgs& args) { return Self(self)->Get(n, args); };
    m.put = [n = std::string(name)](void* self, const DispatchArgs& args, const Variant& value) {
      Self(self)->Put(n, args, value);
    };
    members.push_back(std::move(m));
  }
  // Answers 0 and leaves no line in the log.
  DispatchMember active{"ActiveFrameBuffer", MemberKind::ReadOnly, {}, VT_I4, {}, {}, {}, {}};
  active.get = [](void*, const DispatchArgs&) { return Variant(int32_t(0)); };
  members.push_back(std::move(active));
  // Raises the "Invalid Item" member error.
  DispatchMember fail{"Fail", MemberKind::Method, {}, VT_EMPTY, {}, {}, {}, {}};
  // Scripts see this code as &HA001F200, the number the engine tests expect from Kesto.Fail.
  fail.get = [](void*, const DispatchArgs&) -> Variant { ThrowDispatchException(0xF200, "Invalid Item"); };
  members.push_back(std::move(fail));
  // Writes through its by-reference argument, as out-parameters of the object model do.
  DispatchMember fill{"Fill", MemberKind::Method, {VT_VARIANT}, VT_EMPTY, {}, {}, {}, {}};
  fill.get = [](void*, const DispatchArgs& args) {
    // An argument passed by value has no variable to write to and is left alone.
    if (args[0].IsByRef()) args[0].AssignThroughRef(Variant("filled"));
    return Variant();
  };
  members.push_back(std::move(fill));
  // What an object yields when a script uses it as a plain value: Text for a selection, Item for
  // the others.
  members.push_back({"", MemberKind::DefaultValue, {}, VT_EMPTY, {}, {}, {}, textIsDefault ? "Text" : "Item"});
  return DispatchTable(std::move(members));
}

// Each variant is built once, on first use, and then shared by the instances with the same flag.
const DispatchTable& RecordingObject::Table() const {
  static const DispatchTable plain = BuildTable(false);
  static const DispatchTable text = BuildTable(true);
  return m_textIsDefault ? text : plain;
}

// Makes a new object on each access, and values live in the object. After Kesto.Scene.Name = "a",
// reading Kesto.Scene.Name goes to another object and gives an empty value, unless the script kept
// the scene in a variable. The log is passed on, so the whole tree writes to one list.
Variant RecordingObject::Child(const std::string& member, const DispatchArgs& args) {
  const std::string list = Arguments(args);
  std::string path = m_path + "." + member + (list.empty() ? "" : "(" + list + ")");
  return Variant::AttachDispatch(Create(std::move(path), m_log, member == "Selection"));
}

Variant RecordingObject::Call(const std::string& member, const DispatchArgs& args) {
  m_log->push_back("call " + m_path + "." + member + "(" + Arguments(args) + ")");
  return Variant();
}

// Arguments are not logged on a read. Indexing the map creates an empty entry for a property not
// yet put, so a first read succeeds.
Variant RecordingObject::Get(const std::string& member, const DispatchArgs&) {
  m_log->push_back("get " + m_path + "." + member);
  return m_values[member];
}

// Arguments of the put go in parentheses before the equals sign, but the value is stored under the
// member name alone, so puts with different arguments overwrite each other.
void RecordingObject::Put(const std::string& member, const DispatchArgs& args, const Variant& value) {
  const std::string list = Arguments(args);
  m_log->push_back("put " + m_path + "." + member + (list.empty() ? "" : "(" + list + ")") + " = " + Describe(value));
  // Stores the value itself and not the reference, since the script's variable may change or be
  // gone by the next read.
  m_values[member] = FollowReferences(value).Dereferenced();
}

}  // namespace kesto::vbs::testing
