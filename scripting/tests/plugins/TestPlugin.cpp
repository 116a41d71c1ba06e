// The plug-ins the tests load, one module per KESTO_TEST_PLUGIN_* definition. Each object keeps a
// journal of the calls it received ("Journal" gives it), marking calls that came from a thread other
// than the one that made the object.

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scripting/KestoPluginAuthor.h"

namespace {

using kesto_author::Args;

// Bits to be joined with | into the argument of Make. Some of them add a method to TestObject,
// others change what a method answers: kStatusReply has an effect only together with kStatus, and
// kTakesDBLink only with kDBLink.
enum Feature : unsigned {
  kEvent = 1,
  kEventEx = 2,
  kStatus = 4,
  kFrame = 8,
  kTransition = 16,
  kDBLink = 32,
  kClip = 64,
  kInitFalse = 128,    // OnInitialize answers 0 but leaves its BOOL false
  kInitThrows = 256,   // OnInitialize raises an automation error
  kThreadBound = 512,  // answers the wrong-thread code to calls from other threads
  kNamespace = 1024,   // registers a property namespace through its root object
  kStatusReply = 2048, // replies 7 to every status
  kTakesDBLink = 4096, // takes every database-link update over
  kQuiet = 8192,       // keeps no journal (the benchmark's plug-ins)
  kObjectEvents = 16384,  // registers the object type "Gadget" with a property and three event handlers
  kObjectMenus = 32768,   // registers menu items for text windows and for 2D images
  kCustomElement = 65536,  // serves elements through "CustomPrimitive": handlers with only "Render" and "Trigger"
  kMessages = 131072,      // takes commands beginning "Plug:", reads and records message files of its own
};

// The handler of one plug-in element: notes each draw (how many frame values, the first of them and the
// two longs) and answers Trigger with S_OK for 1 and nothing at all otherwise. "Access" hands back the
// access object it was given, so tests can use it after the element has gone.
class ElementHandler : public kesto_author::Object {
public:
  using Note = std::function<void(const std::string&)>;
  // The note that TestObject passes in captures that object, so Render and Trigger may be called
  // only while the plug-in object that served the element is alive.
  ElementHandler(Note note, kesto_dispatch* access) : m_note(std::move(note)), m_access(access) {
    AddMethod("Render", [this](Args args, kesto_variant*, kesto_exception*) {
      const std::vector<double> values = kesto_author::AsDoubles(args[0]);
      // An empty array is noted with 0.0 as its first value, so values[0] is not read then. The
      // values 1.5 and 2 with the longs 3 and 4 give "Render 2 1.500000 3 4".
      m_note("Render " + std::to_string(values.size()) + " " + std::to_string(values.empty() ? 0.0 : values[0]) +
             " " + std::to_string(args.I4(1)) + " " + std::to_string(args.I4(2)));
      // The draw is noted before Transform is called, so the journal has its line whatever that
      // call does. The result of Transform is not looked at.
      if (m_transform) m_access.Method("Transform", {args[0], kesto_author::I4(0), kesto_author::I4(0)});
      return KESTO_S_OK;
    });
    AddMethod("Trigger", [this](Args args, kesto_variant* result, kesto_exception*) {
      m_note("Trigger " + std::to_string(args.I4(0)));
      // Two answers are kept apart here: the call itself succeeds for every number, while the
      // result variant is written for 1 alone and otherwise stays as the caller passed it.
      if (args.I4(0) == 1) *result = kesto_author::I4(KESTO_S_OK);
      return KESTO_S_OK;
    });
  }
  // Set after construction by "CustomPrimitive" and read at each draw, so the Render lambda sees
  // the later value.
  bool m_transform = false;

private:
  Note m_note;
  kesto_author::Ref m_access;
};

// The object that "ClipControl" hands out; its one method answers 0 and touches nothing else.
class ClipObject : public kesto_author::Object {
public:
  ClipObject() {
    AddMethod("GetClipData", [](Args, kesto_variant* result, kesto_exception*) {
      *result = kesto_author::I4(0);
      return KESTO_S_OK;
    });
  }
};

// A plug-in object whose members are chosen by its feature bits: the constructor adds a method for
// each handler bit that is set, so a missing bit means that the object has no such member. Calls
// are written to the journal through Note, and "Journal" gives the text back. The creating thread
// is remembered in the constructor, as both Note and Admit compare against it.
class TestObject : public kesto_author::Object {
public:
  explicit TestObject(unsigned features) : m_features(features), m_creator(std::this_thread::get_id()) {
    // Takes the root object in args[0] and answers through a BOOL in args[1]. The call is noted
    // before anything can fail, so even a refused start shows in the journal. With kInitThrows it
    // returns before m_root is set, and nothing is registered.
    AddMethod("OnInitialize", [this](Args args, kesto_variant* result, kesto_exception* exception) {
      Note("OnInitialize");
      if (m_features & kInitThrows) return kesto_author::Raise(exception, 1001, "the test plug-in refuses to start");
      m_root = kesto_author::Ref(args.Object(0));
      if (m_features & kNamespace) {
        kesto_variant ns = kesto_author::Text("Props"), name = kesto_author::Text("Speed"), value = kesto_author::Text("5"),
                      mask = kesto_author::Text("AllKesto"), editor = kesto_author::Text("");
        m_root.Method("RegisterObjectProperty", {ns, name, kesto_author::I4(1), value, mask, editor});
        // The texts belong to this side and are cleared once the call is over; clearing them
        // earlier would pass dead strings to the root object.
        kesto_author::ClearAll({&ns, &name, &value, &mask, &editor});
      }
      if (m_features & kObjectEvents) {
        kesto_variant type = kesto_author::Text("Gadget");
        m_root.Method("RegisterObject", {type});
        const char* handlers[] = {"OnGadgetAdded", "OnGadgetUpdate", "OnGadgetDestroyed"};
        // Events are numbered from 1 and the array from 0: event 2 registers handlers[1],
        // "OnGadgetUpdate". The names must match those the constructor adds under kObjectEvents.
        // The type text is needed again for the property below, so the loop clears only the method
        // name.
        for (int32_t event = 1; event <= 3; ++event) {
          kesto_variant method = kesto_author::Text(handlers[event - 1]);
          m_root.Method("RegisterObjectEventHandler", {type, kesto_author::I4(event), method});
          kesto_author::ClearAll({&method});
        }
        kesto_variant ns = kesto_author::Text("Props"), name = kesto_author::Text("Speed"), value = kesto_author::Text("5"),
                      editor = kesto_author::Text("");
        // The fifth argument is the type "Gadget" here, where the kNamespace branch passes
        // "AllKesto", so the property is registered for the plug-in's own object type.
        m_root.Method("RegisterObjectProperty", {ns, name, kesto_author::I4(1), value, type, editor});
        kesto_author::ClearAll({&type, &ns, &name, &value, &editor});
      }
      if (m_features & kObjectMenus) {
        // Both items name the same method, "OnMenuItem", which tells them apart by the text in its
        // first argument.
        const char* items[][2] = {{"Spell Out", "KestoWindow2DObject|"}, {"Trace", "Kesto2DObject|"}};
        for (const auto& item : items) {
          kesto_variant text = kesto_author::Text(item[0]), path = kesto_author::Text(item[1]),
                        method = kesto_author::Text("OnMenuItem");
          m_root.Method("RegisterMenuItem", {text, path, method});
          kesto_author::ClearAll({&text, &path, &method});
        }
      }
      // The BOOL and the result are separate answers: with kInitFalse the result is still 0 and
      // the call still succeeds, so a caller sees the refusal in the BOOL alone.
      kesto_author::SetBool(args[1], (m_features & kInitFalse) == 0);
      *result = kesto_author::I4(0);
      return KESTO_S_OK;
    });
    AddMethod("Journal", [this](Args, kesto_variant* result, kesto_exception*) {
      // Note may be appending from another thread, so the text is made from the journal under the
      // same lock.
      std::lock_guard guard(m_lock);
      *result = kesto_author::Text(m_journal);
      return KESTO_S_OK;
    });
    // Hands the root object back, so the program can see it is its own.
    AddMethod("Root", [this](Args, kesto_variant* result, kesto_exception*) {
      *result = kesto_author::ObjectValue(m_root.Get());
      return KESTO_S_OK;
    });
    // Calls a member of the root object by name and gives its result.
    AddMethod("AskRoot", [this](Args args, kesto_variant* result, kesto_exception*) {
      // The root object's own code is returned unchanged, so a failed lookup reaches the caller as
      // the failure it was.
      return m_root.Get(args.Text(0), result);
    });
    if (m_features & kEvent)
      AddMethod("KestoEvent", [this](Args args, kesto_variant*, kesto_exception*) {
        Note("Event " + std::to_string(args.I4(0)));
        return KESTO_S_OK;
      });
    if (m_features & kEventEx)
      AddMethod("KestoEventEx", [this](Args args, kesto_variant*, kesto_exception*) {
        // Both numbers go on one line, so event 5 with value 9 reads "EventEx 5 9" and cannot be
        // mistaken for an "Event 5" line.
        Note("EventEx " + std::to_string(args.I4(0)) + " " + std::to_string(args.I4(1)));
        return KESTO_S_OK;
      });
    if (m_features & kMessages) AddMessageMethods();
    if (m_features & kStatus)
      AddMethod("KestoStatus", [this](Args args, kesto_variant* result, kesto_exception*) {
        Note("Status " + std::to_string(args.I4(0)) + " " + args.Text(1));
        // The reply goes out through the third argument, while the result stays 0 with or without
        // it.
        if (m_features & kStatusReply) kesto_author::SetI4(args[2], 7);
        *result = kesto_author::I4(0);
        return KESTO_S_OK;
      });
    if (m_features & kFrame)
      AddMethod("KestoFrame", [this](Args args, kesto_variant* result, kesto_exception*) {
        Note("Frame " + std::to_string(args.I4(0)) + " " + std::to_string(args.I4(1)) + " " + std::to_string(args.I4(2)));
        *result = kesto_author::I4(0);
        return KESTO_S_OK;
      });
    if (m_features & kTransition)
      AddMethod("KestoTransition", [this](Args args, kesto_variant* result, kesto_exception*) {
        Note("Transition " + std::to_string(args.I4(0)) + " " + std::to_string(args.I4(1)) + " " + args.Text(2) + " " +
             std::to_string(args.I4(3)));
        *result = kesto_author::I4(0);
        return KESTO_S_OK;
      });
    if (m_features & kDBLink)
      AddMethod("KestoDBLink", [this](Args args, kesto_variant* result, kesto_exception*) {
        Note("DBLink " + std::to_string(args.I4(0)) + " " + std::to_string(args.I4(1)));
        *result = kesto_author::I4((m_features & kTakesDBLink) ? KESTO_S_OK : KESTO_E_FAIL);
        return KESTO_S_OK;
      });
    // The lambda captures the name as a pointer. That holds after the constructor has ended
    // because the names are string literals, which live as long as the module is loaded.
    if (m_features & kObjectEvents)
      for (const char* handler : {"OnGadgetAdded", "OnGadgetUpdate", "OnGadgetDestroyed"})
        AddMethod(handler, [this, handler](Args args, kesto_variant* result, kesto_exception*) {
          // Notes the element object's class, id and the value of its "Props" namespace's "Speed".
          kesto_author::Ref element(args.Object(0));
          kesto_variant cls, id, props, speed;
          element.Get("Class", &cls);
          element.Get("ID", &id);
          // Every text handed over is this plug-in's to clear, a namespace's name as much as a key.
          kesto_variant space = kesto_author::Text("Props");
          // "Properties" with a namespace name gives the object for that namespace; the value is
          // then asked of that object and not of the element.
          element.Method("Properties", {space}, &props);
          kesto_author::Ref set(kesto_author::AsObject(props));
          kesto_variant key = kesto_author::Text("Speed");
          // "Value" is a property that takes a key, so it needs Call with the kind
          // KESTO_INVOKE_GET and an argument list; Get is used above for properties without
          // arguments.
          set.Call("Value", KESTO_INVOKE_GET, {key}, &speed);
          Note(std::string(handler) + " " + kesto_author::AsText(cls) + " " + kesto_author::AsText(id) + " " +
               kesto_author::AsText(speed));
          // Clearing comes after the line has been built, since cls, id and speed are read for it.
          // The answers received are cleared here along with the texts passed in.
          kesto_author::ClearAll({&cls, &id, &props, &speed, &key, &space});
          *result = kesto_author::I4(0);
          return KESTO_S_OK;
        });
    if (m_features & kObjectMenus)
      AddMethod("OnMenuItem", [this](Args args, kesto_variant* result, kesto_exception*) {
        Note("Menu " + args.Text(0));
        *result = kesto_author::I4(0);
        return KESTO_S_OK;
      });
    if (m_features & kCustomElement) {
      // Serves one element: args[0] is its type and args[2] its access object. The type is noted
      // first, so "Broken" leaves a line before it raises its error. "Transforming" gives a
      // handler that calls Transform at every draw, and other types give a plain one.
      AddMethod("CustomPrimitive", [this](Args args, kesto_variant* result, kesto_exception* exception) {
        const std::string type = args.Text(0);
        Note("CustomPrimitive " + type);
        if (type == "Broken") return kesto_author::Raise(exception, 1002, "the test plug-in has no such element");
        auto* handler = new ElementHandler([this](const std::string& line) { Note(line); }, args.Object(2));
        handler->m_transform = type == "Transforming";
        // Each element served replaces the one kept here, so "LastAccess" answers for the newest
        // only. "Broken" returns earlier and leaves the previous one in place.
        m_lastAccess = kesto_author::Ref(args.Object(2));
        *result = kesto_author::ObjectValue(handler->Dispatch());
        // Drops the reference the new handler started with. It must follow the line that puts the
        // handler in the result, or the object could be destroyed before the caller has it.
        handler->Dispatch()->vtbl->release(handler->Dispatch());
        return KESTO_S_OK;
      });
      // The access object of the last element served.
      AddMethod("LastAccess", [this](Args, kesto_variant* result, kesto_exception*) {
        *result = kesto_author::ObjectValue(m_lastAccess.Get());
        return KESTO_S_OK;
      });
    }
    if (m_features & kClip)
      AddMethod("ClipControl", [](Args args, kesto_variant* result, kesto_exception*) {
        auto* clip = new ClipObject();
        // The clip object goes out through args[0], while the result carries only the code 0. The
        // starting reference is released after that, in the same order as for an element handler.
        kesto_author::SetVariant(args[0], kesto_author::ObjectValue(clip->Dispatch()));
        clip->Dispatch()->vtbl->release(clip->Dispatch());
        *result = kesto_author::I4(0);
        return KESTO_S_OK;
      });
  }

protected:
  // Compares the calling thread with the creating one, whatever member is named, so "Journal" gets
  // no exception. A refusal is noted as well, and as Note makes the same comparison the line reads
  // "refused KestoEvent (other thread)".
  kesto_result Admit(const char* name) override {
    if ((m_features & kThreadBound) && std::this_thread::get_id() != m_creator) {
      Note(std::string("refused ") + name);
      return KESTO_E_WRONG_THREAD;
    }
    return KESTO_S_OK;
  }


  // The plug-in message file: the kind 778 twice, the ProgID as a short archive string, then its data.
  static constexpr const char* kProgId = "Kesto.Test.Messages.1";
  // Adds the three message methods, which take a text in args[0] and answer 1 or 0 through
  // args[1]. "OnRecord" and "OnRead" belong together: the second looks for the text that the first
  // writes.
  void AddMessageMethods() {
    AddMethod("OnCommand", [this](Args args, kesto_variant*, kesto_exception*) {
      const std::string text = args.Text(0);
      Note("Command " + text);
      // rfind with position 0 tests the beginning alone: "Plug:go" gives 1, "go Plug:" gives 0.
      kesto_author::SetI4(args[1], text.rfind("Plug:", 0) == 0 ? 1 : 0);
      return KESTO_S_OK;
    });
    AddMethod("OnRecord", [this](Args args, kesto_variant*, kesto_exception*) {
      const std::string path = args.Text(0);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      // A file that cannot be opened is no error here: args[1] stays untouched and no "Record"
      // line is written, so nothing is reported as recorded.
      if (file == nullptr) return kesto_result(KESTO_S_OK);
      const std::string id = kProgId;
      // 0x0A 0x03 is 778 with the low byte first (0x030A), written twice. The length follows in a
      // single byte, 21 for this ProgID, so the ID has to stay short enough for one byte.
      const unsigned char head[] = {0x0A, 0x03, 0x0A, 0x03, static_cast<unsigned char>(id.size())};
      std::fwrite(head, 1, sizeof head, file);
      std::fwrite(id.data(), 1, id.size(), file);
      // Written without an ending zero, so the data runs to the end of the file.
      std::fputs("recorded by the plug-in", file);
      std::fclose(file);
      Note("Record " + path);
      kesto_author::SetI4(args[1], 1);
      return KESTO_S_OK;
    });
    AddMethod("OnRead", [this](Args args, kesto_variant*, kesto_exception* exception) {
      const std::string path = args.Text(0);
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) return kesto_author::Raise(exception, 1002, "no such message");
      char data[256] = {};
      // Reads at most 255 bytes. A file from "OnRecord" has 49: 5 of header, 21 of ProgID and 23
      // of text.
      const size_t read = std::fread(data, 1, sizeof data - 1, file);
      std::fclose(file);
      // Built with the count of bytes read, so a zero byte in a file would not cut the text short.
      const std::string text(data, read);
      Note("Read " + path);
      // Only the recorded text is looked for; the kind and the ProgID are not compared. A file
      // without it gives 0 and still counts as read.
      kesto_author::SetI4(args[1], text.find("recorded by the plug-in") != std::string::npos ? 1 : 0);
      return KESTO_S_OK;
    });
  }
private:
  // Appends one line. The text, the thread mark and the line end are added under one lock, so
  // lines from two threads do not mix. The lock is not recursive, so Note must not be called while
  // m_lock is held. With kQuiet it returns before locking, which keeps that cost out of the
  // benchmark too.
  void Note(const std::string& line) {
    if (m_features & kQuiet) return;
    std::lock_guard guard(m_lock);
    m_journal += line;
    if (std::this_thread::get_id() != m_creator) m_journal += " (other thread)";
    m_journal += "\n";
  }

  // Fixed at construction, as m_creator is, so both are read without the lock.
  unsigned m_features;
  std::thread::id m_creator;
  // Empty until "OnInitialize" has stored the root object; "Root" and "AskRoot" rely on it.
  kesto_author::Ref m_root;
  kesto_author::Ref m_lastAccess;
  // Guards m_journal.
  std::mutex m_lock;
  std::string m_journal;
};

// Turns a set of features into a plain function, because the class table has room for a function
// pointer but not for extra data. The starting reference of the new object passes to the caller.
template <unsigned Features>
kesto_dispatch* Make(const kesto_host_abi*) {
  return (new TestObject(Features))->Dispatch();
}

// A factory that cannot make its object.
[[maybe_unused]] kesto_dispatch* MakeNothing(const kesto_host_abi*) { return nullptr; }

// The six Kesto event handlers. Clip, namespace and element features are added by the classes that
// want them.
constexpr unsigned kAll = kEvent | kEventEx | kStatus | kFrame | kTransition | kDBLink;

// The method names a class declares, ended by nullptr. The list is separate from what the object
// really has: classes made with kEvent alone use it too.
const char* const kFull[] = {"OnInitialize", "Journal", "KestoEvent", "KestoEventEx", "KestoStatus",
                             "KestoFrame", "KestoTransition", "KestoDBLink", nullptr};
// Leaves "OnInitialize" out of the declaration, although TestObject itself always has that method.
const char* const kNoInitialize[] = {"Journal", "KestoEvent", nullptr};

#if defined(KESTO_TEST_PLUGIN_TWO_CLASSES)
const kesto_plugin_class kClasses[] = {
    {"Kesto.Test.First.1", "First", kFull, &Make<kAll | kClip | kNamespace>},
    {"Kesto.Test.Second.1", "Second", kFull, &Make<kAll>},
};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_DUPLICATE)
// The same ProgID as the first class of the two-class module, so loading both modules gives a
// clash.
const kesto_plugin_class kClasses[] = {{"Kesto.Test.First.1", "First again", kFull, &Make<kAll>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_NO_INIT)
// Three classes fail in three ways, by a false BOOL, by a raised error and by a null object. The
// fourth is last so that it shows whether loading goes on after them.
const kesto_plugin_class kClasses[] = {
    {"Kesto.Test.NoInit.1", "NoInit", kFull, &Make<kAll | kInitFalse>},
    {"Kesto.Test.Throws.1", "Throws", kFull, &Make<kAll | kInitThrows>},
    {"Kesto.Test.NoObject.1", "NoObject", kFull, &MakeNothing},
    {"Kesto.Test.Survivor.1", "Survivor", kFull, &Make<kEvent>},
};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_OLD_ABI)
const kesto_plugin_class kClasses[] = {{"Kesto.Test.Old.1", "Old", kFull, &Make<kAll>}};
// Differs on purpose from the other modules, which all give KESTO_PLUGIN_ABI_VERSION.
constexpr uint32_t kVersion = 99;
#elif defined(KESTO_TEST_PLUGIN_EVENT_ONLY)
// Declares the whole of kFull, while the object has "KestoEvent" as its only event handler.
const kesto_plugin_class kClasses[] = {{"Kesto.Test.EventOnly.1", "EventOnly", kFull, &Make<kEvent>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_STATUS_REPLY)
const kesto_plugin_class kClasses[] = {
    {"Kesto.Test.Reply.1", "Reply", kFull, &Make<kAll | kStatusReply | kTakesDBLink>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_THREAD_BOUND)
const kesto_plugin_class kClasses[] = {
    {"Kesto.Test.ThreadBound.1", "ThreadBound", kFull, &Make<kAll | kThreadBound>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_NO_CLASS)
const kesto_plugin_class kClasses[] = {{"Kesto.Test.NoClass.1", "NoClass", kNoInitialize, &Make<kEvent>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_OBJECT_EVENTS)
const char* const kGadget[] = {"OnInitialize", "Journal", "OnGadgetAdded", "OnGadgetUpdate", "OnGadgetDestroyed", nullptr};
const kesto_plugin_class kClasses[] = {{"Kesto.Test.Gadgets.1", "Gadgets", kGadget, &Make<kObjectEvents>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_OBJECT_MENUS)
const char* const kMenuMethods[] = {"OnInitialize", "Journal", "OnMenuItem", nullptr};
const kesto_plugin_class kClasses[] = {{"Kesto.Test.Menus.1", "Menus", kMenuMethods, &Make<kObjectMenus>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_MESSAGES)
const char* const kMessageMethods[] = {"OnInitialize", "Journal", "OnCommand", "OnRead", "OnRecord", nullptr};
// The first ProgID must equal kProgId, as that is the name "OnRecord" writes into its files. The
// class "Quiet" is made without kQuiet, so it does keep a journal; it merely has no message
// methods.
const kesto_plugin_class kClasses[] = {{"Kesto.Test.Messages.1", "Messages", kMessageMethods, &Make<kMessages>},
                                       {"Kesto.Test.Quiet.1", "Quiet", kFull, &Make<kEvent>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_CUSTOM_ELEMENT)
const char* const kElements[] = {"OnInitialize", "Journal", "CustomPrimitive", "LastAccess", "ClipControl", nullptr};
// The second class shares the method list but has no kClip, so its object lacks the declared
// "ClipControl".
const kesto_plugin_class kClasses[] = {{"Kesto.Test.Elements.1", "Elements", kElements, &Make<kCustomElement | kClip>},
                                       {"Kesto.Bench.Elements.1", "Bench elements", kElements, &Make<kCustomElement | kQuiet>}};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#elif defined(KESTO_TEST_PLUGIN_BENCH_EIGHT)
// Eight alike classes with every event handler but no journal, so no growing text is measured with
// the calls.
const kesto_plugin_class kClasses[] = {
    {"Kesto.Bench.1", "Bench 1", kFull, &Make<kAll | kQuiet>}, {"Kesto.Bench.2", "Bench 2", kFull, &Make<kAll | kQuiet>},
    {"Kesto.Bench.3", "Bench 3", kFull, &Make<kAll | kQuiet>}, {"Kesto.Bench.4", "Bench 4", kFull, &Make<kAll | kQuiet>},
    {"Kesto.Bench.5", "Bench 5", kFull, &Make<kAll | kQuiet>}, {"Kesto.Bench.6", "Bench 6", kFull, &Make<kAll | kQuiet>},
    {"Kesto.Bench.7", "Bench 7", kFull, &Make<kAll | kQuiet>}, {"Kesto.Bench.8", "Bench 8", kFull, &Make<kAll | kQuiet>},
};
constexpr uint32_t kVersion = KESTO_PLUGIN_ABI_VERSION;
#else
#error "name the test plug-in to build"
#endif

// The count is taken from the array, so a class added to a branch above needs no other change.
// Each branch has to define both kClasses and kVersion.
const kesto_module_table kModule = {kVersion, uint32_t(sizeof kClasses / sizeof kClasses[0]), kClasses};

}  // namespace

// Hands out a constant of the module itself: there is nothing to free, and the pointer holds while
// the module is loaded.
KESTO_PLUGIN_EXPORT const kesto_module_table* kesto_plugin_module(const kesto_host_abi*) { return &kModule; }
