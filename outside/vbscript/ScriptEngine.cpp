/*
 * Runs VBScript by walking the parser's tree, and makes script classes callable as dispatch
 * objects. ScriptEngine forwards to an Interpreter, whose Run parses text, registers its
 * procedures and classes and then executes its statements in a new frame. Exec handles statements,
 * Eval and Value handle expressions, and CallName decides what a bare name means. Errors travel as
 * ScriptError exceptions until a statement under On Error Resume Next traps them or Run or
 * HostInvoke turns them into result codes. Instances share an EngineLink with the interpreter,
 * through which they run Class_Terminate and notice that the engine has gone.
 */
#include "outside/vbscript/ScriptEngine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "outside/vbscript/Ast.h"
#include "outside/vbscript/Library.h"
#include "outside/vbscript/Operators.h"
#include "outside/vbscript/Parser.h"

namespace kesto::vbs {
namespace {

uint64_t NextFrameSerial() {
  // Relaxed order is enough: the numbers must differ, but no other data depends on when a number
  // is seen.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kMaxCallDepth = 200;
// The low word F104 is what survives a trip through a host, since ExcepInfo carries 16 bits. Check
// puts 0xA001 back in front and recognises the abort by this number.
constexpr int32_t kAbortNumber = int32_t(0xA001F104);
// Live instances of script classes one engine keeps at most.
constexpr size_t kMaxInstances = 100000;

std::string Lower(std::string s) {
  // The cast matters for bytes above 127: with a signed char they would reach tolower as negative
  // numbers, which it does not accept.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The engine's Err object: the last trapped error, and Raise and Clear.
class ErrObject : public DispatchObject {
public:
  ErrObject() = default;
  ScriptError error;

  Variant GetNumber(const DispatchArgs&) { return Variant(error.number); }
  void SetNumber(const DispatchArgs&, const Variant& v) { error.number = Long(v); }
  Variant GetDescription(const DispatchArgs&) { return Variant(error.description); }
  void SetDescription(const DispatchArgs&, const Variant& v) { error.description = Text(v); }
  Variant GetSource(const DispatchArgs&) { return Variant(error.source); }
  void SetSource(const DispatchArgs&, const Variant& v) { error.source = Text(v); }
  Variant Clear(const DispatchArgs&) {
    error = ScriptError{};
    return Variant();
  }
  // Does not return: it throws the error it has built. A source or description that is not text is
  // replaced by the default source and by the standard text for the number.
  Variant DoRaise(const DispatchArgs& args) {
    ScriptError raised;
    raised.number = Long(FollowReferences(args[0]));
    const Variant& source = FollowReferences(args[1]);
    const Variant& text = FollowReferences(args[2]);
    raised.source = source.Type() == VT_BSTR ? source.Str() : "Microsoft VBScript runtime error";
    raised.description = text.Type() == VT_BSTR ? text.Str() : StandardDescription(raised.number);
    throw raised;
  }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<ErrObject>()
                                           .Property("Number", VT_VARIANT, &ErrObject::GetNumber, &ErrObject::SetNumber)
                                           .Property("Description", VT_VARIANT, &ErrObject::GetDescription,
                                                     &ErrObject::SetDescription)
                                           .Property("Source", VT_VARIANT, &ErrObject::GetSource, &ErrObject::SetSource)
                                           .Method("Clear", {}, VT_EMPTY, &ErrObject::Clear)
                                           .Method("Raise", {VT_VARIANT, VT_VARIANT, VT_VARIANT}, VT_EMPTY,
                                                   &ErrObject::DoRaise)
                                           .Default("Number")
                                           .Build();
    return table;
  }
};

// How a block ended. Each loop consumes the exit meant for it and passes others outwards;
// ExitProcedure rises to the block of the procedure body, where the call ends and the value is
// dropped.
enum class Flow { Normal, ExitDo, ExitFor, ExitProcedure };

struct NamedObject {
  std::string lower;
  DispatchPtr object;
  bool addMembers = false;
};

// ---- script classes

class ClassInstance;

// What a class's name means inside and outside it: a variable, a Sub or Function, or the property
// procedures of one name.
struct MemberSlot {
  std::string name;  // as first written
  int field = -1;    // the instance's variable
  const Procedure* method = nullptr;
  const Procedure* get = nullptr;
  const Procedure* let = nullptr;
  const Procedure* set = nullptr;
  bool isPublic = false;
};

// The Procedure pointers here and in the slots point into the definition, so the definition has to
// live as long as this object. Instances hold the runtime, which keeps a class usable for them
// after its name was defined again.
struct ClassRuntime {
  std::shared_ptr<ClassDefinition> definition;
  std::unordered_map<std::string, MemberSlot> members;
  std::vector<std::string> ids;  // public member names: member id = position + 1
  std::string defaultMember;     // empty: none
  const Procedure* initialize = nullptr;
  const Procedure* terminate = nullptr;
};

// Builds a class's member table; a name given twice is a compile error, as in the parser.
std::shared_ptr<ClassRuntime> BuildClass(const std::shared_ptr<ClassDefinition>& definition) {
  auto runtime = std::make_shared<ClassRuntime>();
  runtime->definition = definition;
  // The first declaration of a name fixes its spelling, its scope and whether it gets an id. Later
  // property procedures of the same name join that slot.
  auto slotFor = [&](const std::string& lower, const std::string& name, bool isPublic) -> MemberSlot& {
    MemberSlot& slot = runtime->members[lower];
    if (slot.name.empty()) {
      slot.name = name;
      slot.isPublic = isPublic;
      if (isPublic) runtime->ids.push_back(lower);
    }
    return slot;
  };
  for (size_t i = 0; i < definition->fields.size(); ++i) {
    const ClassField& field = definition->fields[i];
    // Fields come first and must all differ, so any existing entry is a duplicate.
    if (runtime->members.count(field.declarator.lower)) throw SyntaxError{1041, "Name redefined", definition->line};
    slotFor(field.declarator.lower, field.declarator.name, field.isPublic).field = int(i);
  }
  for (const auto& member : definition->members) {
    MemberSlot& slot = slotFor(member->lower, member->name, member->isPublic);
    const Procedure** place = &slot.method;
    switch (member->kind) {
      case ProcedureKind::Sub:
      case ProcedureKind::Function: place = &slot.method; break;
      case ProcedureKind::PropertyGet: place = &slot.get; break;
      case ProcedureKind::PropertyLet: place = &slot.let; break;
      case ProcedureKind::PropertySet: place = &slot.set; break;
    }
    const bool isProperty = member->kind != ProcedureKind::Sub && member->kind != ProcedureKind::Function;
    // Get, Let and Set may share a name, once each. A second procedure of the same kind, a field,
    // or a mix of method and property under one name is refused.
    if (*place != nullptr || slot.field >= 0 || (isProperty && slot.method) ||
        (!isProperty && (slot.get || slot.let || slot.set))) {
      throw SyntaxError{1041, "Name redefined", member->line};
    }
    *place = member.get();
    if (member->isDefault) runtime->defaultMember = member->lower;
  }
  // A field or property that happens to carry the hook's name is not a hook. Parameters are
  // refused because the engine calls hooks without arguments.
  auto hook = [&](const char* name) -> const Procedure* {
    auto it = runtime->members.find(name);
    if (it == runtime->members.end() || it->second.method == nullptr) return nullptr;
    if (!it->second.method->params.empty()) throw SyntaxError{1049, "Class initialize or terminate do not have arguments", it->second.method->line};
    return it->second.method;
  };
  runtime->initialize = hook("class_initialize");
  runtime->terminate = hook("class_terminate");
  return runtime;
}

// What the instances of one engine share with it. It outlives the engine while instances live, so
// that an instance a host still holds answers without reaching an engine that went.
struct EngineLink {
  Interpreter* engine = nullptr;
  // Entered by the instance's constructor and removed in Finish just before deletion. The pointers
  // hold no reference, so Reset has to take its own before it runs anything.
  std::unordered_set<ClassInstance*> live;
  // Instances whose last reference went. They end one after the other, never inside each other, so
  // that a long chain of instances cannot exhaust the stack.
  std::deque<ClassInstance*> dying;
  bool draining = false;
  void Dying(ClassInstance* instance);
  void Finish(ClassInstance* instance);
};

// An instance of a script class: a dispatch object like any other, so that hosts, members and
// plug-ins call it by name.
class ClassInstance final : public IDispatch {
public:
  // The field list takes its size from runtime, which works because runtime is declared before
  // fields and so is initialised first. The count starts at one, and that reference belongs to
  // whoever made the instance.
  ClassInstance(std::shared_ptr<const ClassRuntime> classRuntime, std::shared_ptr<EngineLink> engineLink)
      : runtime(std::move(classRuntime)), link(std::move(engineLink)), fields(runtime->definition->fields.size()) {
    link->live.insert(this);
  }
  unsigned long AddRef() override { return references.fetch_add(1) + 1; }
  unsigned long Release() override {
    const unsigned long left = references.fetch_sub(1) - 1;
    if (left == 0) {
      // The last instance of an engine that went holds the last reference to the link.
      const std::shared_ptr<EngineLink> keep = link;
      keep->Dying(this);
    }
    // Returns the local copy, because the instance may be deleted by now.
    return left;
  }
  HRESULT GetIDsOfNames(std::string_view name, DISPID& id) override {
    const std::string lower = Lower(std::string(name));
    // Ids are positions plus one, so the first public member is 1 and 0 stays free for
    // DISPID_VALUE, the default member. Private names are not in the list and are therefore
    // unknown to a host.
    for (size_t i = 0; i < runtime->ids.size(); ++i) {
      if (runtime->ids[i] == lower) {
        id = DISPID(i + 1);
        return S_OK;
      }
    }
    id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo* exception,
                 uint32_t* argError) override;

  std::shared_ptr<const ClassRuntime> runtime;
  std::shared_ptr<EngineLink> link;
  std::vector<Variable> fields;
  std::atomic<unsigned long> references{1};
  bool terminated = false;  // Class_Terminate ran, or must not run
  bool detached = false;    // its engine was reset: its members no longer run
};

}  // namespace

class Interpreter {
public:
  Interpreter() : m_err(DispatchPtr::Attach(new ErrObject())) { m_link->engine = this; }
  // Reset comes first, while the engine can still run Class_Terminate. The pointer is cleared
  // afterwards, so an instance released later is freed without calling into a destroyed
  // interpreter.
  ~Interpreter() {
    Reset();
    m_link->engine = nullptr;
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  bool allowUI = true;
  bool safeSubset = true;
  std::function<bool()> abortCheck;
  ScriptEngine::UiCallbacks ui;
  ScriptEngine::ErrorInfo lastError;
  LibraryContext library;

  // Every live instance's variables are cleared first, which breaks the cycles between instances, then
  // each instance runs its Class_Terminate; then code, globals and named objects go. Instances a host
  // still holds stay as empty objects whose members no longer run.
  void Reset() {
    std::vector<DispatchPtr> held;
    for (ClassInstance* instance : m_link->live) {
      // Instances without references are already queued to end; holding them again would let them
      // be finished twice. The others get an extra reference, so none can vanish while the list is
      // worked through.
      if (instance->references == 0) continue;
      instance->AddRef();
      held.push_back(DispatchPtr::Attach(instance));
    }
    {
      // The values are moved out first and released together at the end of this block, when no
      // field is being walked any more.
      std::vector<Variant> cleared;
      for (const DispatchPtr& object : held) {
        for (Variable& field : static_cast<ClassInstance*>(object.Get())->fields) {
          cleared.push_back(std::exchange(field.value, Variant()));
        }
      }
    }
    // Instances that die meanwhile (made by a Class_Terminate) end without one.
    m_resetting = true;
    for (const DispatchPtr& object : held) {
      auto* instance = static_cast<ClassInstance*>(object.Get());
      // Marked before the call, so that nothing can start a second Class_Terminate for the same
      // instance.
      if (instance->terminated) continue;
      instance->terminated = true;
      RunTerminate(instance);
    }
    {
      // Each container is emptied into a local before anything in it is destroyed. Releasing a
      // value may call back into the interpreter, which then finds empty containers instead of
      // half-destroyed ones. The locals go in reverse order, so objects and globals disappear
      // before the classes and code they may need.
      auto modules = std::move(m_modules);
      auto procedures = std::move(m_procedures);
      auto classes = std::move(m_classes);
      // Makes the slots cached in name expressions stale, as they point to globals that are about
      // to go.
      ++m_definitions;
      auto globals = std::move(m_globals);
      auto objects = std::move(m_objects);
      m_modules.clear();
      m_procedures.clear();
      m_classes.clear();
      m_globals.clear();
      m_objects.clear();
    }
    // Drops the extra references while m_resetting still holds, so Finish frees the instances
    // without another Class_Terminate.
    held.clear();
    {
      std::vector<Variant> cleared;
      // What is still alive here is held from outside. Such instances lose their values and are
      // detached, after which Invoke and Slot refuse them.
      for (ClassInstance* instance : m_link->live) {
        instance->terminated = true;
        instance->detached = true;
        for (Variable& field : instance->fields) cleared.push_back(std::exchange(field.value, Variant()));
      }
    }
    m_resetting = false;
    m_optionExplicit = false;
    ErrState().error = ScriptError{};
  }

  HRESULT AddObject(const std::string& name, IDispatch* object, bool addMembers) {
    if (object == nullptr || name.empty()) return E_INVALIDARG;
    const std::string lower = Lower(name);
    // Names are compared in lower case, so Doc and DOC count as the same object and the second is
    // refused.
    for (const NamedObject& named : m_objects) {
      if (named.lower == lower) return E_INVALIDARG;
    }
    // The engine takes a reference of its own; the caller keeps the one it has.
    object->AddRef();
    m_objects.push_back({lower, DispatchPtr::Attach(object), addMembers});
    return S_OK;
  }

  HRESULT Run(const std::string& text) {
    lastError = {};
    if (text.size() > kMaxSourceText) {
      lastError = {kErrOutOfMemory, StandardDescription(kErrOutOfMemory), "Microsoft VBScript runtime error", 0};
      return ScriptEngine::ResultOf(kErrOutOfMemory);
    }
    std::unique_ptr<Module> module;
    std::vector<std::shared_ptr<ClassRuntime>> classes;
    try {
      // Parsing and class building both finish before anything is registered, so a compile error
      // leaves earlier definitions as they were.
      module = std::make_unique<Module>(Parse(text));
      for (const auto& definition : module->classes) classes.push_back(BuildClass(definition));
    } catch (const SyntaxError& error) {
      lastError = {error.number, error.message, "Microsoft VBScript compilation error", error.line};
      return ScriptEngine::ResultOf(error.number);
    } catch (const std::bad_alloc&) {
      lastError = {kErrOutOfMemory, StandardDescription(kErrOutOfMemory), "Microsoft VBScript runtime error", 0};
      return ScriptEngine::ResultOf(kErrOutOfMemory);
    }
    // Definitions are registered before the first statement runs, so a statement may call a
    // procedure written further down.
    Register(*module, classes);
    // The raw pointer stays good when the owning pointer moves into m_modules, since the Module
    // itself does not move. DropReplacedModules leaves modules with statements alone, so the
    // running one is not freed either.
    Module* running = module.get();
    m_modules.push_back(std::move(module));
    // A run may start inside another (a member called by a running script adds code): it keeps the
    // outer run's frames.
    const size_t base = m_frames.size();
    // Only the outermost run starts with a clean slate. An inner run must not clear an abort or a
    // Class_Terminate error that belongs to the outer one.
    if (m_runDepth++ == 0) {
      m_abortPending = false;
      m_terminateError.reset();
    }
    // A frame without a procedure: names defined in it become globals.
    m_frames.emplace_back();
    std::optional<ScriptError> failed;
    try {
      ExecBlock(running->statements);
    } catch (const ScriptError& error) {
      failed = error;
    } catch (const std::bad_alloc&) {
      failed = ScriptError{kErrOutOfMemory, StandardDescription(kErrOutOfMemory), "Microsoft VBScript runtime error",
                           false, 0};
    }
    // Runs on success and on failure alike, so an error thrown deep inside calls leaves no frames
    // behind.
    PopFramesTo(base);
    const bool outermost = --m_runDepth == 0;
    // The run's own error takes precedence; a failed Class_Terminate is reported only if the
    // script itself came through.
    if (!failed && outermost && m_terminateError) {
      // A Class_Terminate failed while the run went on: the run reports it.
      lastError = *m_terminateError;
      m_terminateError.reset();
      return ScriptEngine::ResultOf(lastError.number);
    }
    if (outermost) {
      m_terminateError.reset();
      m_abortPending = false;
    }
    if (!failed) return S_OK;
    lastError = {failed->number, failed->description, failed->source, failed->line};
    return ScriptEngine::ResultOf(failed->number);
  }

  std::vector<ScriptEngine::ProcedureInfo> Procedures() const {
    std::vector<ScriptEngine::ProcedureInfo> out;
    for (const auto& module : m_modules) {
      for (const auto& proc : module->procedures) {
        auto it = m_procedures.find(proc->lower);
        // A procedure defined again later is listed once, at its newest definition: older modules
        // still own their copy, but the table points to a different one.
        if (it == m_procedures.end() || it->second != proc) continue;
        out.push_back({proc->name, int(proc->params.size()), proc->isFunction});
      }
    }
    return out;
  }

  std::vector<std::string> Classes() const {
    std::vector<std::string> out;
    for (const auto& module : m_modules) {
      for (const auto& definition : module->classes) {
        auto it = m_classes.find(definition->lower);
        if (it != m_classes.end() && it->second->definition == definition) out.push_back(definition->name);
      }
    }
    return out;
  }

  bool Resetting() const { return m_resetting; }

  // Class_Terminate of an instance whose last reference went (held once more while it runs). Its
  // error never reaches whoever let the reference go: a running script reports it when it ends, else
  // it is the engine's last error.
  void RunTerminate(ClassInstance* instance) {
    const Procedure* terminate = instance->runtime->terminate;
    // Without a Class_Terminate there is nothing to run, and the caller goes on to free the
    // instance.
    if (terminate == nullptr) return;
    std::optional<ScriptError> failed;
    ++m_inTerminate;
    try {
      // An instance may end while no script is running, and the code in it needs a frame to stand
      // on.
      BaseFrame base(*this);
      CallWithValues(*terminate, {}, instance);
    } catch (const ScriptError& error) {
      failed = error;
    } catch (const std::bad_alloc&) {
      failed = ScriptError{kErrOutOfMemory, StandardDescription(kErrOutOfMemory), "Microsoft VBScript runtime error",
                           false, 0};
    } catch (...) {
      failed = ScriptError{int32_t(E_FAIL), "Automation error", "Microsoft VBScript runtime error", false, 0};
    }
    --m_inTerminate;
    if (!failed) return;
    // The abort cannot be thrown from here, so it is remembered and the next CheckAbort raises it
    // again.
    if (failed->abort) {
      m_abortPending = true;
      return;
    }
    const ScriptEngine::ErrorInfo info{failed->number, failed->description, failed->source, failed->line};
    if (m_runDepth > 0) {
      // The first failure is kept; later ones in the same run are dropped.
      if (!m_terminateError) m_terminateError = info;
    } else {
      lastError = info;
    }
  }

  // A host's call of an instance's member by id.
  HRESULT HostInvoke(ClassInstance* instance, DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                     ExcepInfo* exception) {
    const ClassRuntime& runtime = *instance->runtime;
    std::string lower;
    // The default member has id 0, other members their position in ids plus one. With ids holding
    // name and size, id 2 selects size; an id beyond the list leaves the name empty.
    if (id == DISPID_VALUE) {
      lower = runtime.defaultMember;
    } else if (id >= 1 && size_t(id) <= runtime.ids.size()) {
      lower = runtime.ids[size_t(id) - 1];
    }
    if (lower.empty()) return DISP_E_MEMBERNOTFOUND;
    // The called member may drop the last outside reference to its own instance, so one is held
    // until the call is over.
    instance->AddRef();
    const DispatchPtr hold = DispatchPtr::Attach(instance);
    try {
      BaseFrame base(*this);
      // The last argument is false because a host counts as outside, whatever script frame happens
      // to be on top: private members stay hidden.
      Variant out = InvokeInstance(instance, lower, runtime.members.at(lower).name, flags,
                                   std::vector<Variant>(args.begin(), args.end()), false);
      if (result) *result = std::move(out);
      return S_OK;
    } catch (const ScriptError& error) {
      if (error.abort) m_abortPending = true;
      if (m_runDepth == 0) lastError = {error.number, error.description, error.source, error.line};
      // Type mismatch 13 leaves as code 13, and the abort 0xA001F104 leaves as F104. Exceptions
      // stop here and go on as result codes.
      if (exception) *exception = ExcepInfo{uint16_t(uint32_t(error.number) & 0xFFFF), error.source, error.description, 0};
      return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

private:
  // The scope of one call. Moving a frame does not move its variables, so pointers to them stay
  // good.
  struct Frame {
    // Unique to the frame in the process: a name's slot found in one frame is not taken for another.
    uint64_t serial = NextFrameSerial();
    // Points either into owned or, for a ByRef argument, straight at the caller's variable.
    std::unordered_map<std::string, Variable*> locals;
    // Separately allocated, because locals, the result pointer and name slots keep addresses while
    // this list grows.
    std::vector<std::unique_ptr<Variable>> owned;
    const Procedure* procedure = nullptr;
    std::shared_ptr<const Procedure> keep;  // the running procedure stays while code replaces it
    ClassInstance* me = nullptr;            // a class's method: its instance
    DispatchPtr meHold;
    bool resumeNext = false;
    std::vector<Variant> with;
  };

  // A frame of the global scope for code that runs while no script does (a host calling an instance,
  // Class_Terminate on Reset).
  struct BaseFrame {
    // Pushes a frame only if there is none, since Top must not be called on an empty stack. During
    // a run the existing top frame is used.
    explicit BaseFrame(Interpreter& i) : interpreter(i), pushed(i.m_frames.empty()) {
      if (pushed) interpreter.m_frames.emplace_back();
    }
    ~BaseFrame() {
      if (pushed) interpreter.PopFramesTo(interpreter.m_frames.size() - 1);
    }
    BaseFrame(const BaseFrame&) = delete;
    BaseFrame& operator=(const BaseFrame&) = delete;
    Interpreter& interpreter;
    bool pushed;
  };

  // The cast holds because the constructor puts an ErrObject into m_err and nothing replaces it.
  ErrObject& ErrState() { return *static_cast<ErrObject*>(m_err.Get()); }
  Frame& Top() { return m_frames.back(); }
  bool InProcedure() { return Top().procedure != nullptr; }

  // Frames go one at a time, each taken off the stack before its variables go: letting go of an
  // instance may run its Class_Terminate, which pushes frames of its own.
  void PopFramesTo(size_t size) {
    while (m_frames.size() > size) {
      Frame gone = std::move(m_frames.back());
      m_frames.pop_back();
    }
  }

  // Objects kept through a statement go the same way.
  void TrimKeepAlive(size_t size) {
    if (m_keepAlive.size() <= size) return;
    std::vector<Variant> gone(std::make_move_iterator(m_keepAlive.begin() + std::ptrdiff_t(size)),
                              std::make_move_iterator(m_keepAlive.end()));
    m_keepAlive.resize(size);
  }

  void CheckDepth() {
    // Tested before the new frame is pushed. Run has one frame, so the first call sees 1 and the
    // 200th sees 200, which passes; the 201st raises the stack error. Nested Execute and Eval
    // texts count as well, because they use the native stack too.
    if (m_frames.size() + size_t(m_executeDepth) > kMaxCallDepth) Raise(kErrOutOfStack);
  }

  // True when a definition replaced an earlier one of the same name.
  bool Register(const Module& module, const std::vector<std::shared_ptr<ClassRuntime>>& classes) {
    bool replaced = false;
    for (const auto& proc : module.procedures) {
      // Replacing an entry does not pull the code from under a running call, whose frame holds the
      // old procedure in keep.
      std::shared_ptr<Procedure>& slot = m_procedures[proc->lower];
      replaced |= slot != nullptr;
      slot = proc;
    }
    for (const auto& runtime : classes) {
      std::shared_ptr<ClassRuntime>& slot = m_classes[runtime->definition->lower];
      replaced |= slot != nullptr;
      slot = runtime;
    }
    // Once switched on, the setting stays until Reset, also for code added later without the
    // option.
    if (module.optionExplicit) m_optionExplicit = true;
    return replaced;
  }

  // ---- statements

  Flow ExecBlock(const Block& block) {
    for (const StmtPtr& stmt : block) {
      // Stands outside the try, so an abort leaves this block at once without being looked at as a
      // script error.
      CheckAbort(stmt->line);
      Flow flow = Flow::Normal;
      // Marks how many objects were kept before this statement. Nested blocks do the same, so each
      // statement releases only what it added itself.
      const size_t keep = m_keepAlive.size();
      try {
        flow = Exec(*stmt);
        TrimKeepAlive(keep);
      } catch (ScriptError& error) {
        TrimKeepAlive(keep);
        // The innermost statement sets the line first; outer blocks find it filled and leave it
        // alone.
        if (error.line == 0) error.line = stmt->line;
        // The block nearest to the failing statement decides. After an error in a called procedure
        // without Resume Next, that frame has been popped, so the test then applies to the caller,
        // which goes on behind the call.
        if (error.abort || !Top().resumeNext) throw;
        ErrState().error = error;
        continue;
      }
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  // Ends the script when the host asks; no On Error traps it.
  void CheckAbort(int line) {
    // The flag stays set once the host has asked, so statements after this one end as well, even
    // if the callback changes its answer.
    if (m_abortPending || (abortCheck && abortCheck())) {
      m_abortPending = true;
      throw ScriptError{kAbortNumber, "Macros Exiting", "Kesto", true, line};
    }
  }

  Flow Exec(const Stmt& s) {
    switch (s.kind) {
      // The right side is evaluated completely before Assign looks at the target, index arguments
      // included.
      case StmtKind::Assign: Assign(*s.target, s.isSet ? SetValue(*s.value) : Value(*s.value), s.isSet); return Flow::Normal;
      case StmtKind::Call: CallStatement(s); return Flow::Normal;
      case StmtKind::If:
        for (size_t i = 0; i < s.conditions.size(); ++i) {
          if (Truth(Value(*s.conditions[i]))) return ExecBlock(s.blocks[i]);
        }
        // The parser stores an Else part as one block beyond the conditions.
        if (s.blocks.size() > s.conditions.size()) return ExecBlock(s.blocks.back());
        return Flow::Normal;
      case StmtKind::For: return ForLoop(s);
      case StmtKind::ForEach: return ForEachLoop(s);
      case StmtKind::Do: return DoLoop(s);
      case StmtKind::While:
        while (Truth(Value(*s.value))) {
          CheckAbort(s.line);
          Flow flow = ExecBlock(s.body);
          if (flow != Flow::Normal && flow != Flow::ExitDo) return flow;
        }
        return Flow::Normal;
      case StmtKind::Select: return SelectCase(s);
      case StmtKind::Exit:
        if (s.what == "do") return Flow::ExitDo;
        if (s.what == "for") return Flow::ExitFor;
        return Flow::ExitProcedure;
      case StmtKind::OnError:
        // Both forms, Resume Next and GoTo 0, clear Err. The setting belongs to the frame, so a
        // called procedure starts without it.
        Top().resumeNext = s.resumeNext;
        ErrState().error = ScriptError{};
        return Flow::Normal;
      case StmtKind::Dim: Declare(s); return Flow::Normal;
      case StmtKind::ReDim: ReDim(s); return Flow::Normal;
      case StmtKind::Erase: Erase(s); return Flow::Normal;
      case StmtKind::Const:
        for (const Declarator& d : s.names) {
          Variable* v = Define(d.lower);
          v->value = Value(*d.bounds[0]);
          // Marked after the value is stored, because Assign refuses constants from then on.
          v->isConst = true;
        }
        return Flow::Normal;
      case StmtKind::With: {
        // The object is evaluated once. Members with a leading dot inside the block use the stored
        // value, even if the variable it came from changes.
        Variant object = SetValue(*s.target);
        Top().with.push_back(std::move(object));
        Flow flow = Flow::Normal;
        try {
          flow = ExecBlock(s.body);
        } catch (...) {
          // The entry must also go when an error passes through; otherwise later leading-dot
          // members of this frame would find the wrong object.
          PopWith();
          throw;
        }
        PopWith();
        return flow;
      }
      case StmtKind::Randomize:
        // The same generator is handed to the library functions, so a given seed makes their
        // numbers repeatable.
        m_random.seed(s.value ? uint32_t(Long(Value(*s.value))) : uint32_t(std::random_device{}()));
        return Flow::Normal;
      case StmtKind::OptionExplicit: m_optionExplicit = true; return Flow::Normal;
    }
    return Flow::Normal;
  }

  void PopWith() {
    // Taken off the list before it is released, since the release may run a Class_Terminate.
    Variant gone = std::move(Top().with.back());
    Top().with.pop_back();
  }

  Flow ForLoop(const Stmt& s) {
    // Start, limit and step are read once, so changing their variables in the body has no effect
    // on the loop. For i = 1 To 3 runs with 1, 2 and 3 and leaves i at 4; after Exit For the
    // counter keeps its current value.
    const Variant start = Value(*s.value);
    const Variant limit = Value(*s.limit);
    const Variant step = s.step ? Value(*s.step) : Variant::Integer(VT_I2, 1);
    const double stepValue = Real(step);
    Assign(*s.target, start, false);
    for (;;) {
      // A counter that is a plain value is compared in place; otherwise it is read the long way.
      const Variant* counter = Peek(*s.target);
      const Order o = counter ? Compare(*counter, limit) : Compare(Value(*s.target), limit);
      // The sign of the step decides which side of the limit ends the loop. For i = 3 To 1 with
      // the default step does not run at all, as 3 is already greater.
      if (stepValue >= 0 ? o == Order::Greater : o == Order::Less) break;
      CheckAbort(s.line);
      Flow flow = ExecBlock(s.body);
      if (flow == Flow::ExitFor) break;
      if (flow != Flow::Normal) return flow;
      // Looked up afresh, since the body may have assigned to the counter or changed what its name
      // stands for.
      const Variant* now = Peek(*s.target);
      Assign(*s.target, now ? Binary(Op::Add, *now, step) : Binary(Op::Add, Value(*s.target), step), false);
    }
    return Flow::Normal;
  }

  Flow ForEachLoop(const Stmt& s) {
    const Variant collection = FollowReferences(Eval(*s.value)).Dereferenced();
    if (collection.Type() == VT_DISPATCH) return ForEachObject(s, collection.DispatchValue());
    const SafeArray* array = collection.ArrayValue();
    if (array == nullptr) Raise(kErrNotCollection);
    const SafeArray copy = *array;
    // Counts through the elements in storage order, so an array of several dimensions is walked as
    // one flat list.
    for (size_t i = 0; i < copy.TotalElements(); ++i) {
      Variant element;
      copy.GetAt(i, element);
      CheckAbort(s.line);
      Assign(*s.target, element, element.Type() == VT_DISPATCH);
      Flow flow = ExecBlock(s.body);
      if (flow == Flow::ExitFor) break;
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  // A collection object: its enumerator (DISPID_NEWENUM) gives the elements one at a time.
  Flow ForEachObject(const Stmt& s, IDispatch* object) {
    if (object == nullptr) Raise(kErrObjectNotSet);
    // Instances of this engine's script classes offer no enumerator and are refused without a
    // call.
    if (Own(object)) Raise(kErrNotCollection);
    Variant answer;
    ExcepInfo info;
    const HRESULT hr = object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &answer, &info, nullptr);
    // A member that is missing or wants arguments means the object is no collection; other
    // failures are reported as they are.
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME || hr == DISP_E_BADPARAMCOUNT) Raise(kErrNotCollection);
    Check(hr, info, "");
    const Variant enumerator = FollowReferences(answer).Dereferenced();
    auto* items = dynamic_cast<IEnumVariant*>(enumerator.DispatchValue());
    if (items == nullptr) Raise(kErrNotCollection);
    for (;;) {
      Variant element;
      uint32_t fetched = 0;
      const HRESULT next = items->Next(1, &element, &fetched);
      if (FAILED(next)) Check(next, ExcepInfo{}, "");
      // Any success other than S_OK ends the loop, as does an empty fetch.
      if (next != S_OK || fetched == 0) break;
      CheckAbort(s.line);
      element = FollowReferences(element).Dereferenced();
      Assign(*s.target, element, element.Type() == VT_DISPATCH);
      Flow flow = ExecBlock(s.body);
      if (flow == Flow::ExitFor) break;
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  Flow DoLoop(const Stmt& s) {
    // True means another round. Do While x goes on while x is true; for Do Until x, until is set
    // and it goes on while x is false. Without a condition only an exit or an error ends the loop.
    auto test = [&] { return s.value == nullptr || Truth(Value(*s.value)) != s.until; };
    if (!s.testAtEnd && !test()) return Flow::Normal;
    for (;;) {
      Flow flow = ExecBlock(s.body);
      if (flow == Flow::ExitDo) break;
      if (flow != Flow::Normal) return flow;
      CheckAbort(s.line);
      // Serves both forms: for a condition at the top, the test after one round is the same as the
      // test before the next.
      if (!test()) break;
    }
    return Flow::Normal;
  }

  Flow SelectCase(const Stmt& s) {
    // Evaluated once, while case values are evaluated in order and only until one matches. The
    // first matching clause wins.
    const Variant subject = Value(*s.value);
    for (const CaseClause& clause : s.cases) {
      bool match = clause.tests.empty();
      for (const CaseClause::Test& test : clause.tests) {
        if (match) break;
        const Variant v = Value(*test.value);
        if (test.upper) {
          // Both ends are included: for Case 1 To 5 the value 5 is not less than 1 and not greater
          // than 5. Null has to be excluded by name, since Order::Null is neither Less nor
          // Greater.
          match = Compare(subject, v) != Order::Less && Compare(subject, Value(*test.upper)) != Order::Greater &&
                  Compare(subject, v) != Order::Null;
        } else {
          match = Truth(Binary(test.code, subject, v, false, test.value->kind == ExprKind::Literal));
        }
      }
      if (match) return ExecBlock(clause.body);
    }
    return Flow::Normal;
  }

  // ---- variables

  // Names resolve in the procedure, then in its class (variables, methods and properties), then in
  // the global scope.
  Variable* Find(const std::string& lower) {
    if (Variable* near = FindNear(lower)) return near;
    return FindGlobal(lower);
  }

  Variable* FindNear(const std::string& lower) {
    if (m_frames.empty()) return nullptr;
    Frame& f = Top();
    auto local = f.locals.find(lower);
    // A local hides a class variable of the same name, and both hide globals.
    if (local != f.locals.end()) return local->second;
    if (f.me) {
      auto slot = f.me->runtime->members.find(lower);
      if (slot != f.me->runtime->members.end() && slot->second.field >= 0) {
        return &f.me->fields[size_t(slot->second.field)];
      }
    }
    return nullptr;
  }

  Variable* FindGlobal(const std::string& lower) {
    auto global = m_globals.find(lower);
    return global == m_globals.end() ? nullptr : global->second.get();
  }

  // The variable a name stands for, near or global, when no method or property of the running method's
  // own class comes between; through the name's slot while the frame and the definitions are the same.
  Variable* FindVariable(const Expr& name) {
    if (m_frames.empty()) return FindGlobal(name.lower);
    // The slot is a cache inside the otherwise constant tree. It counts only for the same frame
    // and the same number of definitions, so a recursive call, having another frame, looks its
    // locals up anew.
    NameSlot& slot = const_cast<Expr&>(name).slot;
    const uint64_t frame = Top().serial;
    if (slot.variable && slot.frame == frame && slot.definitions == m_definitions) return slot.variable;
    Variable* v = FindNear(name.lower);
    // A method or property of the class hides a global of the same name. The null result tells
    // callers to try OwnSlot next.
    if (v == nullptr && OwnSlot(name.lower) == nullptr) v = FindGlobal(name.lower);
    slot = NameSlot{frame, m_definitions, v};
    return v;
  }

  // A method or property of the running method's own class.
  const MemberSlot* OwnSlot(const std::string& lower) {
    if (m_frames.empty() || Top().me == nullptr) return nullptr;
    const auto& members = Top().me->runtime->members;
    auto slot = members.find(lower);
    // Variables of the class are left out here, because FindNear has dealt with them.
    if (slot == members.end() || slot->second.field >= 0) return nullptr;
    return &slot->second;
  }

  Variable* Define(const std::string& lower) {
    // A new local may hide a global that a name has already cached, so all cached slots are made
    // stale.
    ++m_definitions;
    if (InProcedure()) {
      Frame& f = Top();
      auto it = f.locals.find(lower);
      // Declaring a name twice gives the same variable, and its value stays.
      if (it != f.locals.end()) return it->second;
      f.owned.push_back(std::make_unique<Variable>());
      f.locals[lower] = f.owned.back().get();
      return f.owned.back().get();
    }
    auto& slot = m_globals[lower];
    if (!slot) slot = std::make_unique<Variable>();
    return slot.get();
  }

  static SafeArray MakeArray(const std::vector<int32_t>& uppers) {
    std::vector<SafeArrayBound> bounds;
    for (int32_t upper : uppers) {
      // Bounds are highest indices counted from 0: Dim a(4) has 5 elements, and -1 gives an array
      // with none.
      if (upper < -1) Raise(kErrSubscript);
      bounds.push_back({uint32_t(upper + 1), 0});
    }
    auto array = SafeArray::Create(VT_VARIANT, bounds);
    if (!array) Raise(kErrOutOfMemory);
    return std::move(*array);
  }

  std::vector<int32_t> Bounds(const std::vector<ExprPtr>& exprs) {
    std::vector<int32_t> out;
    for (const ExprPtr& e : exprs) out.push_back(Long(Value(*e)));
    // At most three dimensions are accepted.
    if (out.size() > 3) Raise(kErrSubscript);
    return out;
  }

  void Declare(const Stmt& s) {
    for (const Declarator& d : s.names) {
      Variable* v = Define(d.lower);
      if (!d.isArray) continue;
      if (d.bounds.empty()) continue;  // Dim a(): a dynamic array, sized by ReDim
      v->value = Variant::Array(MakeArray(Bounds(d.bounds)));
      // Set for arrays declared with bounds. ReDim and whole-array assignment are then refused,
      // and Erase keeps the shape.
      v->fixedArray = true;
    }
  }

  void ReDim(const Stmt& s) {
    for (const Declarator& d : s.names) {
      Variable* v = Find(d.lower);
      // ReDim declares a name that does not exist yet, also under Option Explicit.
      if (v == nullptr) v = Define(d.lower);
      if (v->fixedArray) Raise(kErrArrayFixed);
      // The new array is complete before the old one is touched, so a bad bound leaves the
      // variable as it was.
      SafeArray fresh = MakeArray(Bounds(d.bounds));
      const SafeArray* old = v->value.ArrayValue();
      if (s.preserve && old != nullptr) {
        if (old->Dimensions() != fresh.Dimensions()) Raise(kErrSubscript);
        // Checks all dimensions but the last, the one Preserve may change. From a(2, 3) to a(2, 5)
        // the first keeps its 3 elements, and the totals go from 12 to 18, of which the first 12
        // are copied.
        for (uint32_t dim = 1; dim < fresh.Dimensions(); ++dim) {
          if (old->ElementCount(dim) != fresh.ElementCount(dim)) Raise(kErrSubscript);
        }
        // Same leading dimensions: storage order keeps the elements where they were.
        const size_t keep = std::min(old->TotalElements(), fresh.TotalElements());
        for (size_t i = 0; i < keep; ++i) {
          Variant element;
          old->GetAt(i, element);
          fresh.PutAt(i, element);
        }
      }
      v->value = Variant::Array(std::move(fresh));
    }
  }

  void Erase(const Stmt& s) {
    Variable* v = Find(s.names[0].lower);
    if (v == nullptr || !v->value.IsArray()) Raise(kErrTypeMismatch, s.names[0].name);
    // A dynamic array goes away altogether and the variable becomes Empty. A fixed one keeps its
    // bounds and has each element set to Empty.
    if (!v->fixedArray) {
      v->value = Variant();
      return;
    }
    SafeArray* array = v->value.ArrayValue();
    for (size_t i = 0; i < array->TotalElements(); ++i) array->PutAt(i, Variant());
  }

  // ---- assignment

  static void CheckObject(const Variant& value) {
    // Nothing passes, as it is a dispatch value with a null pointer; calling a member of it fails
    // later with its own error.
    if (FollowReferences(value).Type() != VT_DISPATCH) Raise(kErrObjectRequired);
  }

  Variant SetValue(const Expr& e) {
    Variant v = FollowReferences(Eval(e)).Dereferenced();
    CheckObject(v);
    return v;
  }

  void Assign(const Expr& target, Variant value, bool isSet) {
    switch (target.kind) {
      case ExprKind::Name: {
        // A plain name is tried as a variable, then as a property of the running class, then as a
        // member of an object added with its members. If none fits, it becomes a new variable
        // unless Option Explicit forbids it.
        Variable* v = FindVariable(target);
        if (v == nullptr) {
          if (const MemberSlot* slot = OwnSlot(target.lower)) {
            PutSlot(Top().me, *slot, {}, std::move(value), isSet);
            return;
          }
        }
        if (v == nullptr) {
          if (IDispatch* owner = MemberOwner(target.lower)) {
            PutMember(owner, target, {}, value, isSet);
            return;
          }
          if (m_optionExplicit) Raise(kErrUndefinedVariable, target.name);
          v = Define(target.lower);
        }
        if (v->isConst) Raise(kErrIllegalAssignment, target.name);
        if (v->fixedArray) Raise(kErrArrayFixed);
        // The old value goes after the new one is in place: it may be an instance whose
        // Class_Terminate reads the variable.
        Variant old = std::exchange(v->value, std::move(value));
        return;
      }
      case ExprKind::Member: PutMember(ObjectOf(target), target, {}, value, isSet); return;
      case ExprKind::Index: {
        const Expr& callee = *target.left;
        // Index arguments are evaluated before the name is resolved, so what they call has already
        // happened when the target is chosen.
        std::vector<Variant> args = Arguments(target.args);
        if (callee.kind == ExprKind::Member) {
          PutMember(ObjectOf(callee), callee, std::move(args), value, isSet);
          return;
        }
        if (callee.kind == ExprKind::Name) {
          // A local or class variable wins over a property of the same name, in line with
          // FindVariable.
          if (FindNear(callee.lower) == nullptr) {
            if (const MemberSlot* slot = OwnSlot(callee.lower)) {
              PutSlot(Top().me, *slot, std::move(args), value, isSet);
              return;
            }
          }
          if (Variable* v = Find(callee.lower)) {
            if (SafeArray* array = v->value.ArrayValue()) {
              PutElement(*array, args, value);
              return;
            }
            // Writing x(1) = v to an object goes to its default member with 1 as argument.
            if (v->value.Type() == VT_DISPATCH) {
              PutDefault(v->value.DispatchValue(), std::move(args), value);
              return;
            }
            Raise(kErrTypeMismatch, callee.name);
          }
          if (IDispatch* owner = MemberOwner(callee.lower)) {
            PutMember(owner, callee, std::move(args), value, isSet);
            return;
          }
        }
        // Other targets, such as f(1)(2) = v: the left part is evaluated and must give an object,
        // whose default member receives the value.
        Variant object = FollowReferences(Eval(callee)).Dereferenced();
        CheckObject(object);
        PutDefault(object.DispatchValue(), std::move(args), value);
        return;
      }
      default: Raise(kErrIllegalAssignment);
    }
  }

  static void PutElement(SafeArray& array, const std::vector<Variant>& args, const Variant& value) {
    std::vector<int32_t> indices;
    for (const Variant& a : args) indices.push_back(Long(FollowReferences(a)));
    // A wrong number of indices and an index out of range end in the same subscript error.
    if (FAILED(array.PutElement(indices, value))) Raise(kErrSubscript);
  }

  void PutDefault(IDispatch* object, std::vector<Variant> args, const Variant& value) {
    if (object == nullptr) Raise(kErrObjectNotSet);
    if (ClassInstance* instance = Own(object)) {
      PutSlot(instance, DefaultSlot(instance), std::move(args), value, false);
      return;
    }
    // The new value travels as the last argument, behind the index arguments.
    args.push_back(value);
    Variant ignored;
    ExcepInfo info;
    Check(object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, args, &ignored, &info, nullptr), info, "");
  }

  void PutMember(IDispatch* object, const Expr& member, std::vector<Variant> args, const Variant& value, bool isSet) {
    if (ClassInstance* instance = Own(object)) {
      PutSlot(instance, Slot(instance, member.lower, member.name), std::move(args), value, isSet);
      return;
    }
    const DISPID id = MemberId(object, member);
    // Remembered before the value is added, because the fallback below must not apply to a put
    // with index arguments.
    const bool plain = args.empty();
    args.push_back(value);
    ExcepInfo info;
    const HRESULT hr = object->Invoke(id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, nullptr, &info,
                                      nullptr);
    const bool refused = hr == DISP_E_MEMBERNOTFOUND || (hr == DISP_E_EXCEPTION && info.code == kSetNotSupported);
    if (refused && plain && !isSet) {
      // A read-only member whose value is an object: the value goes to that object's default member
      // (ActiveCanvas.Selection = "text").
      Variant inner;
      ExcepInfo innerInfo;
      if (SUCCEEDED(object->Invoke(id, DISPATCH_PROPERTYGET, {}, &inner, &innerInfo, nullptr)) &&
          inner.Type() == VT_DISPATCH && inner.DispatchValue()) {
        PutDefault(inner.DispatchValue(), {}, value);
        return;
      }
    }
    Check(hr, info, member.name);
  }

  // ---- calls

  void CallStatement(const Stmt& s) {
    const Expr* target = s.target.get();
    const std::vector<ExprPtr>* argExprs = &s.args;
    // Foo(1, 2) and Call Foo(1, 2) as statements: the parentheses hold the arguments.
    if (target->kind == ExprKind::Index && s.args.empty()) {
      argExprs = &target->args;
      target = target->left.get();
    }
    if (target->kind == ExprKind::Index) {
      Variant object = FollowReferences(Eval(*target)).Dereferenced();
      CheckObject(object);
      InvokeDefault(object.DispatchValue(), Arguments(*argExprs), DISPATCH_METHOD);
      return;
    }
    if (target->kind == ExprKind::Member) {
      InvokeMember(ObjectOf(*target), *target, Arguments(*argExprs), DISPATCH_METHOD);
      return;
    }
    CallName(*target, *argExprs, DISPATCH_METHOD, true);
  }

  // A name with arguments (or a statement call of a name).
  Variant CallName(const Expr& name, const std::vector<ExprPtr>& argExprs, WORD flags, bool statement) {
    // The order below is the precedence of names: variables, the class's own members, script
    // procedures, named objects, host members, Err, built-in functions, library functions and last
    // the constants. A script can therefore hide a built-in by defining its name.
    if (name.lower == "me" && !m_frames.empty() && Top().me) {
      if (argExprs.empty()) return Variant::Dispatch(Top().me);
      return InvokeDefault(Top().me, Arguments(argExprs), flags);
    }
    // Inside a function its name is its result, except where it is called with arguments.
    const bool recursion = !argExprs.empty() && InProcedure() && Top().procedure->lower == name.lower;
    Variable* v = recursion ? nullptr : FindVariable(name);
    if (v == nullptr) {
      if (const MemberSlot* slot = OwnSlot(name.lower)) return CallOwn(*slot, argExprs);
    }
    if (v != nullptr) {
      const Variant& value = FollowReferences(v->value);
      if (const SafeArray* array = value.ArrayValue(); array && !argExprs.empty()) {
        std::vector<int32_t> indices;
        for (const ExprPtr& e : argExprs) {
          // An array index cannot be left out, unlike an argument of a call.
          if (!e) Raise(kErrSubscript);
          indices.push_back(Long(Value(*e)));
        }
        Variant out;
        if (FAILED(array->GetElement(indices, out))) Raise(kErrSubscript);
        return out;
      }
      if (value.Type() == VT_DISPATCH && (!argExprs.empty() || !statement)) {
        if (argExprs.empty()) return value;
        return InvokeDefault(value.DispatchValue(), Arguments(argExprs), flags);
      }
      if (!statement && argExprs.empty()) return value;
      // A variable that holds neither an array nor an object cannot take arguments or stand alone
      // as a statement.
      Raise(kErrTypeMismatch, name.name);
    }
    auto proc = m_procedures.find(name.lower);
    // Passes a shared pointer, so the procedure outlives a redefinition made by its own body.
    if (proc != m_procedures.end()) return CallProcedure(proc->second, argExprs, nullptr);
    for (const NamedObject& named : m_objects) {
      if (named.lower != name.lower) continue;
      if (argExprs.empty()) return Variant::Dispatch(named.object.Get());
      return InvokeDefault(named.object.Get(), Arguments(argExprs), flags);
    }
    // Code given as text belongs to the language: no host member takes its names.
    const bool language = name.lower == "execute" || name.lower == "executeglobal" || name.lower == "eval";
    if (!language) {
      if (IDispatch* owner = MemberOwner(name.lower)) return InvokeMember(owner, name, Arguments(argExprs), flags);
    }
    if (name.lower == "err") {
      if (argExprs.empty()) return Variant::Dispatch(m_err.Get());
      return InvokeDefault(m_err.Get(), Arguments(argExprs), flags);
    }
    if (const Builtin* builtin = FindBuiltin(name.lower)) {
      std::vector<Variant> args;
      // Uses Eval and not Value: objects reach the function as objects, which IsObject and
      // TypeName depend on. An empty place becomes the marker that Arg and Has recognise.
      for (const ExprPtr& e : argExprs) args.push_back(e ? FollowReferences(Eval(*e)).Dereferenced() : Variant::Missing());
      return (this->*(*builtin))(args);
    }
    if (LibraryFunction function = FindLibraryFunction(name.lower)) {
      std::vector<Variant> args;
      for (const ExprPtr& e : argExprs) args.push_back(e ? FollowReferences(Eval(*e)).Dereferenced() : Variant::Missing());
      library.random = &m_random;
      return function(library, args);
    }
    if (!statement && argExprs.empty()) {
      // Constants come last and only for a bare name that is read, so a variable called vbRed
      // takes precedence.
      if (const Variant* constant = FindConstant(name.lower)) return *constant;
      if (m_optionExplicit) Raise(kErrUndefinedVariable, name.name);
      // Without Option Explicit an unknown name reads as Empty and is not created.
      return Variant();
    }
    // An unknown procedure.
    Raise(kErrTypeMismatch, name.name);
  }

  // A procedure called by name from script: arguments that are variables go by reference.
  Variant CallProcedure(std::shared_ptr<const Procedure> keep, const std::vector<ExprPtr>& argExprs, ClassInstance* me,
                        const Procedure* method = nullptr) {
    // A class method comes as method with an empty keep; its class lives through the instance that
    // the frame holds.
    const Procedure& proc = method ? *method : *keep;
    // The counts must match exactly. Places left empty count, as they are in the list as null
    // entries.
    if (argExprs.size() != proc.params.size()) Raise(kErrWrongArguments, proc.name);
    CheckDepth();
    Frame frame;
    frame.procedure = &proc;
    frame.keep = std::move(keep);
    if (me) {
      me->AddRef();
      frame.meHold = DispatchPtr::Attach(me);
      frame.me = me;
    }
    for (size_t i = 0; i < proc.params.size(); ++i) {
      const Parameter& param = proc.params[i];
      const Expr* arg = argExprs[i].get();
      // Looked up before the new frame is pushed, so the name is resolved in the caller's scope.
      // Expressions, constants and ByVal parameters get a variable of their own.
      Variable* byRef = (!param.byVal && arg && arg->kind == ExprKind::Name) ? Find(arg->lower) : nullptr;
      if (byRef && !byRef->isConst) {
        // The parameter is the caller's variable itself, so each assignment shows there at once,
        // even if the call later fails.
        frame.locals[param.lower] = byRef;
        continue;
      }
      frame.owned.push_back(std::make_unique<Variable>());
      frame.owned.back()->value = arg ? FollowReferences(Eval(*arg)).Dereferenced() : Variant::Missing();
      frame.locals[param.lower] = frame.owned.back().get();
    }
    Variable* result = nullptr;
    if (proc.isFunction) {
      frame.owned.push_back(std::make_unique<Variable>());
      result = frame.owned.back().get();
      // Assigning to the function's name in the body fills this variable. It starts Empty, which
      // is what a function returns if it assigns nothing.
      frame.locals[proc.lower] = result;
    }
    const size_t base = m_frames.size();
    m_frames.push_back(std::move(frame));
    // Pops the frame on a normal end and on an exception. On return, the result is copied out
    // before this destructor runs, so the variable still exists.
    struct Pop {
      Interpreter& interpreter;
      size_t base;
      ~Pop() { interpreter.PopFramesTo(base); }
    } pop{*this, base};
    ExecBlock(proc.body);
    return result ? result->value : Variant();
  }

  // A procedure called with values (a member call of an instance): a ByRef parameter given a
  // reference writes its last value back.
  Variant CallWithValues(const Procedure& proc, std::vector<Variant> args, ClassInstance* me) {
    while (args.size() > proc.params.size() && IsOmitted(args.back())) args.pop_back();
    // Spare omitted arguments at the end have been dropped by now; otherwise the counts must match
    // exactly.
    if (args.size() != proc.params.size()) Raise(kErrWrongArguments, proc.name);
    CheckDepth();
    Frame frame;
    frame.procedure = &proc;
    if (me) {
      me->AddRef();
      frame.meHold = DispatchPtr::Attach(me);
      frame.me = me;
    }
    std::vector<Variable*> params;
    for (size_t i = 0; i < proc.params.size(); ++i) {
      frame.owned.push_back(std::make_unique<Variable>());
      frame.owned.back()->value = FollowReferences(args[i]).Dereferenced();
      frame.locals[proc.params[i].lower] = frame.owned.back().get();
      params.push_back(frame.owned.back().get());
    }
    Variable* result = nullptr;
    if (proc.isFunction) {
      frame.owned.push_back(std::make_unique<Variable>());
      result = frame.owned.back().get();
      frame.locals[proc.lower] = result;
    }
    const size_t base = m_frames.size();
    m_frames.push_back(std::move(frame));
    struct Pop {
      Interpreter& interpreter;
      size_t base;
      ~Pop() { interpreter.PopFramesTo(base); }
    } pop{*this, base};
    ExecBlock(proc.body);
    // Reached only if the body ended without an error. Until then the parameters are copies, so a
    // failed call leaves the caller's variables unchanged.
    for (size_t i = 0; i < proc.params.size(); ++i) {
      if (!proc.params[i].byVal && args[i].IsByRef()) (void)args[i].AssignThroughRef(params[i]->value);
    }
    return result ? result->value : Variant();
  }

  static bool IsOmitted(const Variant& v) { return v.Type() == VT_ERROR && v.ErrorCode() == DISP_E_PARAMNOTFOUND; }

  // ---- instances

  ClassInstance* Own(IDispatch* object) const {
    auto* instance = dynamic_cast<ClassInstance*>(object);
    // Compares the link and not just the type: an instance made by another engine is treated as a
    // foreign object and called through Invoke.
    return instance && instance->link == m_link ? instance : nullptr;
  }

  Variant NewInstance(const Expr& e) {
    auto it = m_classes.find(e.lower);
    if (it == m_classes.end()) Raise(kErrClassNotDefined, e.name);
    if (m_link->live.size() >= kMaxInstances) Raise(kErrOutOfMemory);
    // A shared copy, so the class stays whole even if Class_Initialize defines its name again.
    std::shared_ptr<const ClassRuntime> runtime = it->second;
    auto* instance = new ClassInstance(runtime, m_link);
    // Takes over the first reference, so a failure below releases the instance on the way out.
    Variant object = Variant::AttachDispatch(instance);
    // An instance made by a Class_Terminate ends without one of its own, so that a terminate that makes
    // instances cannot go on for ever.
    if (m_inTerminate > 0) instance->terminated = true;
    try {
      const auto& fields = runtime->definition->fields;
      // Bounds are evaluated anew for each instance, in the scope of the code that runs New, and
      // before Class_Initialize can use the arrays.
      for (size_t i = 0; i < fields.size(); ++i) {
        const Declarator& d = fields[i].declarator;
        if (!d.isArray || d.bounds.empty()) continue;
        instance->fields[i].value = Variant::Array(MakeArray(Bounds(d.bounds)));
        instance->fields[i].fixedArray = true;
      }
      if (runtime->initialize) CallWithValues(*runtime->initialize, {}, instance);
    } catch (...) {
      instance->terminated = true;  // an instance that never began does not end either
      throw;
    }
    return object;
  }

  // A member as the caller sees it: private ones only from the class's own methods.
  const MemberSlot& Slot(ClassInstance* instance, const std::string& lower, const std::string& shown,
                         bool fromInside = true) {
    if (instance->detached) Raise(kErrObjectNotSet);
    const auto& members = instance->runtime->members;
    auto it = members.find(lower);
    // Compares classes and not instances: a method may use private members of another instance of
    // its class. A class defined again under the same name counts as a different one.
    const bool inside = fromInside && !m_frames.empty() && Top().me && Top().me->runtime == instance->runtime;
    if (it == members.end() || (!it->second.isPublic && !inside)) Raise(kErrNoMember, shown);
    return it->second;
  }

  const MemberSlot& DefaultSlot(ClassInstance* instance) {
    if (instance->detached) Raise(kErrObjectNotSet);
    const ClassRuntime& runtime = *instance->runtime;
    if (runtime.defaultMember.empty()) Raise(kErrNoMember);
    return runtime.members.at(runtime.defaultMember);
  }

  Variant InvokeInstance(ClassInstance* instance, const std::string& lower, const std::string& shown, WORD flags,
                         std::vector<Variant> args, bool fromInside) {
    const MemberSlot& slot = Slot(instance, lower, shown, fromInside);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (args.empty()) Raise(kErrWrongArguments, shown);
      // For a put the last argument is the value, and what stands before it are the index
      // arguments.
      Variant value = FollowReferences(args.back()).Dereferenced();
      args.pop_back();
      PutSlot(instance, slot, std::move(args), std::move(value), (flags & DISPATCH_PROPERTYPUTREF) != 0);
      return Variant();
    }
    return GetSlot(instance, slot, std::move(args));
  }

  // An element of a value that takes arguments: an array's element or an object's default member.
  Variant IndexValue(const Variant& given, std::vector<Variant> args, const std::string& shown) {
    const Variant& value = FollowReferences(given);
    // Without arguments the value passes through unchanged, whatever its kind.
    if (args.empty()) return value;
    if (const SafeArray* array = value.ArrayValue()) {
      std::vector<int32_t> indices;
      for (const Variant& a : args) indices.push_back(Long(FollowReferences(a)));
      Variant out;
      if (FAILED(array->GetElement(indices, out))) Raise(kErrSubscript);
      return out;
    }
    if (value.Type() == VT_DISPATCH) return InvokeDefault(value.DispatchValue(), std::move(args), DISPATCH_PROPERTYGET);
    Raise(kErrTypeMismatch, shown);
  }

  Variant GetSlot(ClassInstance* instance, const MemberSlot& slot, std::vector<Variant> args) {
    if (slot.field >= 0) return IndexValue(instance->fields[size_t(slot.field)].value, std::move(args), slot.name);
    const Procedure* proc = slot.method ? slot.method : slot.get;
    // A property with only Let or Set has nothing to read.
    if (proc == nullptr) Raise(kErrWrongArguments, slot.name);
    // If Items is a Property Get without parameters that returns an array, obj.Items(2) first
    // calls it with nothing and then takes element 2 of the result.
    if (proc->params.empty() && !args.empty()) return IndexValue(CallWithValues(*proc, {}, instance), std::move(args), slot.name);
    return CallWithValues(*proc, std::move(args), instance);
  }

  void PutSlot(ClassInstance* instance, const MemberSlot& slot, std::vector<Variant> args, Variant value, bool isSet) {
    if (slot.field >= 0) {
      Variable& field = instance->fields[size_t(slot.field)];
      if (args.empty()) {
        if (field.fixedArray) Raise(kErrArrayFixed);
        if (isSet) CheckObject(value);
        // As in Assign, the old value is held until the new one is stored, since releasing it may
        // run code that reads the field.
        Variant old = std::exchange(field.value, std::move(value));
        return;
      }
      if (SafeArray* array = field.value.ArrayValue()) {
        PutElement(*array, args, value);
        return;
      }
      if (field.value.Type() == VT_DISPATCH) {
        PutDefault(field.value.DispatchValue(), std::move(args), value);
        return;
      }
      Raise(kErrTypeMismatch, slot.name);
    }
    // Set needs a Property Set, a plain assignment a Property Let; a Sub, a Function or a property
    // without the procedure takes no assignment.
    const Procedure* proc = isSet ? slot.set : slot.let;
    if (proc == nullptr) Raise(kErrWrongArguments, slot.name);
    // obj.Item(3) = 7 calls Property Let Item with 3 and 7, so the value fills the last parameter.
    args.push_back(std::move(value));
    CallWithValues(*proc, std::move(args), instance);
  }

  // A method or property of the running method's class, called by its plain name.
  Variant CallOwn(const MemberSlot& slot, const std::vector<ExprPtr>& argExprs) {
    // Calls by plain name inside a class go through CallProcedure, so ByRef parameters share the
    // caller's variables, unlike calls through an object.
    ClassInstance* me = Top().me;
    const Procedure* proc = slot.method ? slot.method : slot.get;
    if (proc == nullptr) Raise(kErrWrongArguments, slot.name);
    if (proc->params.empty() && !argExprs.empty()) {
      return IndexValue(CallProcedure(nullptr, {}, me, proc), Arguments(argExprs), slot.name);
    }
    return CallProcedure(nullptr, argExprs, me, proc);
  }

  std::vector<Variant> Arguments(const std::vector<ExprPtr>& exprs) {
    std::vector<Variant> args;
    args.reserve(exprs.size());
    for (const ExprPtr& e : exprs) {
      if (!e) {
        args.push_back(Variant::Missing());
        continue;
      }
      // A variable goes by reference, so that a member may write into it.
      if (e->kind == ExprKind::Name) {
        // Constants are passed as copies, so a callee cannot write to them.
        if (Variable* v = Find(e->lower); v && !v->isConst) {
          args.push_back(Variant::RefTo(&v->value));
          continue;
        }
      }
      args.push_back(FollowReferences(Eval(*e)).Dereferenced());
    }
    return args;
  }

  // The named object (added with its members) that has a member of this name.
  IDispatch* MemberOwner(const std::string& lower) {
    // If several objects have the member, the one added first answers.
    for (const NamedObject& named : m_objects) {
      if (!named.addMembers) continue;
      DISPID id = DISPID_UNKNOWN;
      if (SUCCEEDED(named.object->GetIDsOfNames(lower, id))) return named.object.Get();
    }
    return nullptr;
  }

  IDispatch* ObjectOf(const Expr& member) {
    Variant object;
    if (member.left) {
      object = FollowReferences(Eval(*member.left)).Dereferenced();
    } else {
      // A leading dot means the innermost With of the current frame; a With block in the caller is
      // not visible here.
      if (Top().with.empty()) Raise(kErrObjectRequired, member.name);
      object = Top().with.back();
    }
    if (object.Type() != VT_DISPATCH) Raise(kErrObjectRequired, member.name);
    if (object.DispatchValue() == nullptr) Raise(kErrObjectNotSet);
    // The object stays alive through the with block or the expression that made it.
    m_keepAlive.push_back(object);
    return object.DispatchValue();
  }

  DISPID MemberId(IDispatch* object, const Expr& member) {
    CallSiteCache& cache = const_cast<Expr&>(member).cache;
    // One object and id are remembered per place in the source, so a loop over the same object
    // asks for the id once. The cache holds a reference; without it a new object at the same
    // address could be given the old object's id.
    if (cache.object.Get() == object) return cache.id;
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(member.name, id))) Raise(kErrNoMember, member.name);
    object->AddRef();
    cache.object = DispatchPtr::Attach(object);
    cache.id = id;
    return id;
  }

  Variant InvokeMember(IDispatch* object, const Expr& member, std::vector<Variant> args, WORD flags) {
    if (ClassInstance* instance = Own(object)) return InvokeInstance(instance, member.lower, member.name, flags, std::move(args), true);
    const DISPID id = MemberId(object, member);
    Variant result;
    ExcepInfo info;
    HRESULT hr = object->Invoke(id, flags, args, &result, &info, nullptr);
    // obj.Items(2) on a foreign object may fail because Items itself takes no argument. It is then
    // read bare, and if the value is an object, the arguments go to that object's default member.
    if (hr == DISP_E_BADPARAMCOUNT && !args.empty()) {
      // A member without arguments whose value takes them: its default member gets them.
      Variant inner;
      ExcepInfo innerInfo;
      if (SUCCEEDED(object->Invoke(id, DISPATCH_PROPERTYGET, {}, &inner, &innerInfo, nullptr)) &&
          inner.Type() == VT_DISPATCH && inner.DispatchValue()) {
        return InvokeDefault(inner.DispatchValue(), std::move(args), flags);
      }
    }
    Check(hr, info, member.name);
    return result;
  }

  Variant InvokeDefault(IDispatch* object, std::vector<Variant> args, WORD flags) {
    if (object == nullptr) Raise(kErrObjectNotSet);
    // For the engine's own instances the flags do not matter: the default member is read or called
    // directly.
    if (ClassInstance* instance = Own(object)) return GetSlot(instance, DefaultSlot(instance), std::move(args));
    Variant result;
    ExcepInfo info;
    Check(object->Invoke(DISPID_VALUE, flags, args, &result, &info, nullptr), info, "");
    return result;
  }

  static void Check(HRESULT hr, const ExcepInfo& info, const std::string& name) {
    if (SUCCEEDED(hr)) return;
    if (hr == DISP_E_EXCEPTION) {
      ScriptError error;
      // A code of 13 becomes 0xA001000D, and F104 becomes the abort number again. A failure
      // without a code is reported as E_FAIL.
      error.number = info.code ? int32_t(0xA0010000u | info.code) : int32_t(E_FAIL);
      error.description = info.description;
      error.source = info.source;
      // An abort that went through a host's call stays an abort.
      error.abort = error.number == kAbortNumber;
      throw error;
    }
    // Raise does not return, so the cases cannot run into each other.
    switch (hr) {
      case DISP_E_MEMBERNOTFOUND:
      case DISP_E_UNKNOWNNAME: Raise(kErrNoMember, name);
      case DISP_E_TYPEMISMATCH: Raise(kErrTypeMismatch, name);
      case DISP_E_BADPARAMCOUNT: Raise(kErrWrongArguments, name);
      case DISP_E_PARAMNOTFOUND: Raise(kErrArgumentNotOptional, name);
      case DISP_E_OVERFLOW: Raise(kErrOverflow, name);
      case E_OUTOFMEMORY: Raise(kErrOutOfMemory);
      default: throw ScriptError{hr, "Automation error", "Microsoft VBScript runtime error", false, 0};
    }
  }

  // ---- expressions

  // The value of an expression with objects turned into their default values (Let).
  // The value of a literal or of a variable that holds no object, where it is kept; none for anything
  // whose value takes more than a look (a call, a member, an object's default value).
  const Variant* Peek(const Expr& e) {
    // Gives a pointer into the tree or the variable, good only until something is evaluated or
    // assigned. Callers use it at once.
    if (e.kind == ExprKind::Literal) return &e.value;
    if (e.kind != ExprKind::Name || e.lower == "me") return nullptr;
    Variable* v = FindVariable(e);
    if (v == nullptr) return nullptr;
    const Variant& value = FollowReferences(v->value);
    return value.Type() == VT_DISPATCH ? nullptr : &value;
  }

  Variant Value(const Expr& e) {
    // A value that is no reference is taken as it is: a long text is not copied once more.
    Variant v = Eval(e);
    if (v.IsByRef()) v = FollowReferences(v).Dereferenced();
    if (v.Type() != VT_DISPATCH) return v;
    // Nothing has no default value, so using it as a plain value is an error.
    if (v.DispatchValue() == nullptr) Raise(kErrObjectNotSet);
    if (ClassInstance* instance = Own(v.DispatchValue())) {
      return FollowReferences(GetSlot(instance, DefaultSlot(instance), {})).Dereferenced();
    }
    Variant out;
    ExcepInfo info;
    HRESULT hr = v.DispatchValue()->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &out, &info, nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND) Raise(kErrNoMember);
    Check(hr, info, "");
    return FollowReferences(out).Dereferenced();
  }

  Variant Eval(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: return e.value;
      case ExprKind::Nothing: return Variant::Dispatch(nullptr);
      case ExprKind::New: return NewInstance(e);
      case ExprKind::Name: return CallName(e, {}, DISPATCH_PROPERTYGET, false);
      case ExprKind::Member: {
        // Releases the objects this access kept as soon as the result is in hand. If the call
        // throws, ExecBlock does it for the whole statement.
        const size_t keep = m_keepAlive.size();
        Variant out = InvokeMember(ObjectOf(e), e, {}, DISPATCH_PROPERTYGET);
        TrimKeepAlive(keep);
        return out;
      }
      case ExprKind::Index: return Index(e);
      case ExprKind::Unary:
        if (e.code == Op::Paren) return FollowReferences(Eval(*e.left)).Dereferenced();
        return Unary(e.code, Value(*e.left));
      // Both operands are evaluated for all operators, And and Or included. Not x Is Nothing And
      // x.Ready therefore reads x.Ready even if x is Nothing.
      case ExprKind::Binary: {
        if (e.code == Op::Is) {
          const Variant l = FollowReferences(Eval(*e.left)).Dereferenced();
          const Variant r = FollowReferences(Eval(*e.right)).Dereferenced();
          // Is compares identity: both sides must be objects or Nothing, and they are equal if the
          // pointers are.
          CheckObject(l);
          CheckObject(r);
          return Variant::Bool(l.DispatchValue() == r.DispatchValue());
        }
        const bool leftLiteral = e.left->kind == ExprKind::Literal, rightLiteral = e.right->kind == ExprKind::Literal;
        // Literals and variables are read in place: reading them has no effect on anything else.
        if (const Variant* l = Peek(*e.left))
          if (const Variant* r = Peek(*e.right)) return Binary(e.code, *l, *r, leftLiteral, rightLiteral);
        // The left value is copied before the right side runs, so a function on the right that
        // changes the left variable does not change this result.
        const Variant l = Value(*e.left);
        if (const Variant* r = Peek(*e.right)) return Binary(e.code, l, *r, leftLiteral, rightLiteral);
        const Variant r = Value(*e.right);
        return Binary(e.code, l, r, leftLiteral, rightLiteral);
      }
    }
    return Variant();
  }

  Variant Index(const Expr& e) {
    const Expr& callee = *e.left;
    // The tree does not tell a(1) as an element from a(1) as a call; CallName decides by what the
    // name stands for now.
    if (callee.kind == ExprKind::Name) return CallName(callee, e.args, DISPATCH_PROPERTYGET, false);
    if (callee.kind == ExprKind::Member) {
      const size_t keep = m_keepAlive.size();
      IDispatch* object = ObjectOf(callee);
      Variant out = InvokeMember(object, callee, Arguments(e.args), DISPATCH_PROPERTYGET);
      TrimKeepAlive(keep);
      return out;
    }
    Variant target = FollowReferences(Eval(callee)).Dereferenced();
    if (const SafeArray* array = target.ArrayValue()) {
      std::vector<int32_t> indices;
      for (const ExprPtr& a : e.args) indices.push_back(a ? Long(Value(*a)) : 0);
      Variant out;
      if (FAILED(array->GetElement(indices, out))) Raise(kErrSubscript);
      return out;
    }
    CheckObject(target);
    return InvokeDefault(target.DispatchValue(), Arguments(e.args), DISPATCH_PROPERTYGET);
  }

  // ---- built-in functions and constants

  using Builtin = Variant (Interpreter::*)(std::vector<Variant>& args);

  static const Variant* FindConstant(const std::string& lower) {
    // Built once at first use and shared by all engines. Keys are lower case because lookups come
    // with the lowered name.
    static const std::map<std::string, Variant> constants = [] {
      std::map<std::string, Variant> c;
      c["vbcrlf"] = Variant("\r\n");
      c["vbnewline"] = Variant("\r\n");
      c["vbcr"] = Variant("\r");
      c["vblf"] = Variant("\n");
      c["vbtab"] = Variant("\t");
      c["vbnullstring"] = Variant("");
      c["vbnullchar"] = Variant(std::string(1, '\0'));
      c["vbformfeed"] = Variant("\f");
      c["vbverticaltab"] = Variant("\v");
      // The cast gives the negative number -2147221504, the form in which a 32-bit script number
      // holds it.
      c["vbobjecterror"] = Variant(int32_t(0x80040000));
      const char* const ints[][2] = {
          {"vbokonly", "0"}, {"vbokcancel", "1"}, {"vbabortretryignore", "2"}, {"vbyesnocancel", "3"},
          {"vbyesno", "4"}, {"vbretrycancel", "5"}, {"vbcritical", "16"}, {"vbquestion", "32"},
          {"vbexclamation", "48"}, {"vbinformation", "64"}, {"vbdefaultbutton1", "0"}, {"vbdefaultbutton2", "256"},
          {"vbdefaultbutton3", "512"}, {"vbdefaultbutton4", "768"}, {"vbapplicationmodal", "0"},
          {"vbsystemmodal", "4096"}, {"vbok", "1"}, {"vbcancel", "2"}, {"vbabort", "3"}, {"vbretry", "4"},
          {"vbignore", "5"}, {"vbyes", "6"}, {"vbno", "7"}, {"vbbinarycompare", "0"}, {"vbtextcompare", "1"},
          {"vbdatabasecompare", "2"}, {"vbempty", "0"}, {"vbnull", "1"}, {"vbinteger", "2"}, {"vblong", "3"},
          {"vbsingle", "4"}, {"vbdouble", "5"}, {"vbcurrency", "6"}, {"vbdate", "7"}, {"vbstring", "8"},
          {"vbobject", "9"}, {"vberror", "10"}, {"vbboolean", "11"}, {"vbvariant", "12"},
          {"vbdataobject", "13"}, {"vbdecimal", "14"}, {"vbbyte", "17"}, {"vbarray", "8192"},
          {"vbblack", "0"}, {"vbred", "255"}, {"vbgreen", "65280"}, {"vbyellow", "65535"},
          {"vbblue", "16711680"}, {"vbmagenta", "16711935"}, {"vbcyan", "16776960"}, {"vbwhite", "16777215"},
          {"vbsunday", "1"}, {"vbmonday", "2"}, {"vbtuesday", "3"}, {"vbwednesday", "4"}, {"vbthursday", "5"},
          {"vbfriday", "6"}, {"vbsaturday", "7"}, {"vbusesystemdayofweek", "0"}, {"vbusesystem", "0"},
          {"vbfirstjan1", "1"}, {"vbfirstfourdays", "2"}, {"vbfirstfullweek", "3"}, {"vbgeneraldate", "0"},
          {"vblongdate", "1"}, {"vbshortdate", "2"}, {"vblongtime", "3"}, {"vbshorttime", "4"},
          {"vbusedefault", "-2"}, {"vbtrue", "-1"}, {"vbfalse", "0"}};
      for (const auto& entry : ints) c[entry[0]] = Variant(int32_t(std::stol(entry[1])));
      return c;
    }();
    auto it = constants.find(lower);
    return it == constants.end() ? nullptr : &it->second;
  }

  static const Builtin* FindBuiltin(const std::string& lower) {
    // Names must be lower case to be found. The functions get the argument list as written, so
    // each checks the count itself.
    static const std::map<std::string, Builtin> builtins = {
        {"abs", &Interpreter::FnAbs},       {"array", &Interpreter::FnArray},     {"asc", &Interpreter::FnAsc},
        {"cbool", &Interpreter::FnCBool},   {"cbyte", &Interpreter::FnCByte},     {"cdbl", &Interpreter::FnCDbl},
        {"cint", &Interpreter::FnCInt},     {"clng", &Interpreter::FnCLng},       {"csng", &Interpreter::FnCSng},
        {"cstr", &Interpreter::FnCStr},          {"chr", &Interpreter::FnChr},
        {"fix", &Interpreter::FnFix},       {"int", &Interpreter::FnInt},         {"hex", &Interpreter::FnHex},
        {"oct", &Interpreter::FnOct},       {"instr", &Interpreter::FnInStr},     {"isarray", &Interpreter::FnIsArray},
        {"isempty", &Interpreter::FnIsEmpty}, {"isnull", &Interpreter::FnIsNull}, {"isnumeric", &Interpreter::FnIsNumeric},
        {"isobject", &Interpreter::FnIsObject}, {"join", &Interpreter::FnJoin},   {"lbound", &Interpreter::FnLBound},
        {"ubound", &Interpreter::FnUBound}, {"lcase", &Interpreter::FnLCase},     {"ucase", &Interpreter::FnUCase},
        {"left", &Interpreter::FnLeft},     {"right", &Interpreter::FnRight},     {"mid", &Interpreter::FnMid},
        {"len", &Interpreter::FnLen},       {"ltrim", &Interpreter::FnLTrim},     {"rtrim", &Interpreter::FnRTrim},
        {"trim", &Interpreter::FnTrim},      
               {"sgn", &Interpreter::FnSgn},         {"space", &Interpreter::FnSpace},
           {"sqr", &Interpreter::FnSqr},         {"strcomp", &Interpreter::FnStrComp},
        {"string", &Interpreter::FnString}, {"typename", &Interpreter::FnTypeName}, {"vartype", &Interpreter::FnVarType},
        {"timer", &Interpreter::FnTimer},   {"msgbox", &Interpreter::FnMsgBox},   {"inputbox", &Interpreter::FnInputBox},
        {"createobject", &Interpreter::FnCreateObject}, {"getobject", &Interpreter::FnCreateObject},
        {"execute", &Interpreter::FnExecute}, {"executeglobal", &Interpreter::FnExecuteGlobal},
        {"eval", &Interpreter::FnEval},
    };
    auto it = builtins.find(lower);
    return it == builtins.end() ? nullptr : &it->second;
  }

  static const Variant& Arg(const std::vector<Variant>& args, size_t i) {
    // A place left empty arrives as a marker value and is treated like an argument that was not
    // given.
    if (i >= args.size() || (args[i].Type() == VT_ERROR && args[i].ErrorCode() == DISP_E_PARAMNOTFOUND)) {
      Raise(kErrArgumentNotOptional);
    }
    return args[i];
  }
  static bool Has(const std::vector<Variant>& args, size_t i) {
    return i < args.size() && !(args[i].Type() == VT_ERROR && args[i].ErrorCode() == DISP_E_PARAMNOTFOUND);
  }
  static void Count(const std::vector<Variant>& args, size_t least, size_t most) {
    // Counts places, not values: an argument left empty by two commas is included.
    if (args.size() < least || args.size() > most) Raise(kErrWrongArguments);
  }
  static Variant Scalar(const Variant& v) {
    if (v.Type() == VT_DISPATCH || v.IsArray()) Raise(kErrTypeMismatch);
    return v;
  }

  Variant FnAbs(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const Variant v = Scalar(Arg(a, 0));
    if (v.Type() == VT_NULL) return v;
    return Compare(v, Variant(int32_t(0))) == Order::Less ? Unary(Op::Negate, v) : Binary(Op::Add, v, Variant());
  }
  Variant FnArray(std::vector<Variant>& a) {
    SafeArray array = SafeArray::Vector(VT_VARIANT, uint32_t(a.size()));
    for (size_t i = 0; i < a.size(); ++i) array.PutAt(i, a[i]);
    return Variant::Array(std::move(array));
  }
  Variant FnAsc(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const std::string s = Text(Scalar(Arg(a, 0)));
    if (s.empty()) Raise(kErrInvalidCall);
    // Gives the first byte without a sign, so the result lies between 0 and 255.
    return Variant::Integer(VT_I2, static_cast<unsigned char>(s[0]));
  }
  Variant FnCBool(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Convert(Scalar(Arg(a, 0)), VT_BOOL).BoolValue() != 0); }
  Variant FnCByte(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_UI1); }
  Variant FnCDbl(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_R8); }
  Variant FnCInt(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_I2); }
  Variant FnCLng(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_I4); }
  Variant FnCSng(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_R4); }
  Variant FnCStr(std::vector<Variant>& a) { Count(a, 1, 1); return Convert(Scalar(Arg(a, 0)), VT_BSTR); }
  Variant FnChr(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const int32_t code = Long(Scalar(Arg(a, 0)));
    if (code < 0 || code > 255) Raise(kErrInvalidCall);
    return Variant(std::string(1, char(code)));
  }
  Variant FnFix(std::vector<Variant>& a) { Count(a, 1, 1); return RoundWith(Arg(a, 0), [](double d) { return std::trunc(d); }); }
  Variant FnInt(std::vector<Variant>& a) { Count(a, 1, 1); return RoundWith(Arg(a, 0), [](double d) { return std::floor(d); }); }
  template <class F>
  static Variant RoundWith(const Variant& v, F f) {
    // Null stays Null and whole-number kinds come back unchanged. Fix(-2.5) cuts to -2, while
    // Int(-2.5) goes down to -3.
    if (v.Type() == VT_NULL) return v;
    const Variant n = Scalar(v);
    if (n.Type() == VT_I2 || n.Type() == VT_I4 || n.Type() == VT_UI1) return n;
    return Variant(f(Real(n)));
  }
  Variant FnHex(std::vector<Variant>& a) { Count(a, 1, 1); return Radix(Arg(a, 0), "%X"); }
  Variant FnOct(std::vector<Variant>& a) { Count(a, 1, 1); return Radix(Arg(a, 0), "%o"); }
  static Variant Radix(const Variant& v, const char* format) {
    if (v.Type() == VT_NULL) return v;
    const int32_t n = Long(Scalar(v));
    // The kind decides the width for small negatives: Hex(-1) of an Integer gives FFFF, of a Long
    // FFFFFFFF. Octal needs at most 11 digits, so the buffer has room.
    const uint32_t bits = (n < 0 && n >= -32768 && v.Type() == VT_I2) ? uint32_t(uint16_t(n)) : uint32_t(n);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, bits);
    return Variant(buffer);
  }
  Variant FnInStr(std::vector<Variant>& a) {
    Count(a, 2, 4);
    size_t start = 1;
    size_t first = 0;
    if (a.size() >= 3 || IsNumber(a[0])) {
      start = size_t(Long(Arg(a, 0)));
      first = 1;
      if (start < 1) Raise(kErrInvalidCall);
    }
    if (Arg(a, first).Type() == VT_NULL || Arg(a, first + 1).Type() == VT_NULL) return Variant::Null();
    std::string hay = Text(Arg(a, first));
    std::string needle = Text(Arg(a, first + 1));
    if (Has(a, first + 2) && Long(a[first + 2]) == 1) {
      hay = Lower(hay);
      needle = Lower(needle);
    }
    // Positions count from 1 and find counts from 0. InStr(3, "banana", "an") searches from index
    // 2, finds index 3 and returns 4; 0 means not found.
    if (start > hay.size() + 1) return Variant(int32_t(0));
    const size_t at = hay.find(needle, start - 1);
    return Variant(int32_t(at == std::string::npos ? 0 : at + 1));
  }
  Variant FnIsArray(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Arg(a, 0).IsArray()); }
  Variant FnIsEmpty(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Arg(a, 0).Type() == VT_EMPTY); }
  Variant FnIsNull(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Arg(a, 0).Type() == VT_NULL); }
  Variant FnIsNumeric(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Arg(a, 0).Type() != VT_EMPTY && IsNumeric(Arg(a, 0))); }
  Variant FnIsObject(std::vector<Variant>& a) { Count(a, 1, 1); return Variant::Bool(Arg(a, 0).Type() == VT_DISPATCH); }
  static const SafeArray& ArrayArg(const std::vector<Variant>& a, size_t i) {
    const SafeArray* array = Arg(a, i).ArrayValue();
    if (array == nullptr) Raise(kErrTypeMismatch);
    return *array;
  }
  Variant FnJoin(std::vector<Variant>& a) {
    Count(a, 1, 2);
    const SafeArray& array = ArrayArg(a, 0);
    // A missing separator means one blank; an empty text joins the elements directly.
    const std::string separator = Has(a, 1) ? Text(a[1]) : " ";
    std::string out;
    for (size_t i = 0; i < array.TotalElements(); ++i) {
      Variant element;
      array.GetAt(i, element);
      if (i) out += separator;
      out += Text(element);
    }
    return Variant(out);
  }
  Variant FnLBound(std::vector<Variant>& a) { return Bound(a, true); }
  Variant FnUBound(std::vector<Variant>& a) { return Bound(a, false); }
  static Variant Bound(const std::vector<Variant>& a, bool lower) {
    Count(a, 1, 2);
    const SafeArray& array = ArrayArg(a, 0);
    // Dimensions count from 1, and the first is meant when none is given.
    const uint32_t dimension = Has(a, 1) ? uint32_t(Long(a[1])) : 1;
    int32_t out = 0;
    if (FAILED(lower ? array.GetLBound(dimension, out) : array.GetUBound(dimension, out))) Raise(kErrSubscript);
    return Variant(out);
  }
  static Variant TextFn(const std::vector<Variant>& a, std::string (*f)(std::string)) {
    Count(a, 1, 1);
    // Null passes through as Null; Text would raise an error for it.
    if (Arg(a, 0).Type() == VT_NULL) return Variant::Null();
    return Variant(f(Text(Scalar(a[0]))));
  }
  Variant FnLCase(std::vector<Variant>& a) { return TextFn(a, [](std::string s) { return Lower(std::move(s)); }); }
  Variant FnUCase(std::vector<Variant>& a) {
    return TextFn(a, [](std::string s) {
      for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
      return s;
    });
  }
  Variant FnLTrim(std::vector<Variant>& a) { return TextFn(a, [](std::string s) { return s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ')); }); }
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased. Tabs are not trimmed.
  Variant FnRTrim(std::vector<Variant>& a) { return TextFn(a, [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }); }
  Variant FnTrim(std::vector<Variant>& a) {
    return TextFn(a, [](std::string s) {
      s.erase(s.find_last_not_of(' ') + 1);
      return s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    });
  }
  static size_t Length(const Variant& v) {
    const int32_t n = Long(v);
    if (n < 0) Raise(kErrInvalidCall);
    return size_t(n);
  }
  Variant FnLeft(std::vector<Variant>& a) {
    Count(a, 2, 2);
    if (Arg(a, 0).Type() == VT_NULL) return Variant::Null();
    // A length beyond the text is no error: substr stops at the end.
    return Variant(Text(Scalar(a[0])).substr(0, Length(Arg(a, 1))));
  }
  Variant FnRight(std::vector<Variant>& a) {
    Count(a, 2, 2);
    if (Arg(a, 0).Type() == VT_NULL) return Variant::Null();
    const std::string s = Text(Scalar(a[0]));
    // Limited to the text's length, since the subtraction below would otherwise wrap round to a
    // huge position.
    const size_t n = std::min(Length(Arg(a, 1)), s.size());
    return Variant(s.substr(s.size() - n));
  }
  Variant FnMid(std::vector<Variant>& a) {
    Count(a, 2, 3);
    if (Arg(a, 0).Type() == VT_NULL) return Variant::Null();
    const std::string s = Text(Scalar(a[0]));
    const size_t start = Length(Arg(a, 1));
    if (start < 1) Raise(kErrInvalidCall);
    // Mid("hello", 2, 3) takes three characters from index 1, "ell". A start behind the end gives
    // an empty text; without this test substr would throw.
    if (start > s.size()) return Variant("");
    return Variant(s.substr(start - 1, Has(a, 2) ? Length(a[2]) : std::string::npos));
  }
  Variant FnLen(std::vector<Variant>& a) {
    Count(a, 1, 1);
    if (Arg(a, 0).Type() == VT_NULL) return Variant::Null();
    return Variant(int32_t(Text(Scalar(a[0])).size()));
  }
  Variant FnSgn(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const double d = Real(Scalar(Arg(a, 0)));
    return Variant::Integer(VT_I2, d > 0 ? 1 : d < 0 ? -1 : 0);
  }
  Variant FnSpace(std::vector<Variant>& a) { Count(a, 1, 1); return Variant(std::string(Limit(Length(Arg(a, 0))), ' ')); }
  static size_t Limit(size_t n) {
    // Checked before the text is built, so an oversized request costs no memory.
    if (n > kMaxBuiltText) Raise(kErrOutOfMemory);
    return n;
  }
  Variant FnSqr(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const double d = Real(Scalar(Arg(a, 0)));
    if (d < 0) Raise(kErrInvalidCall);
    return Variant(std::sqrt(d));
  }
  Variant FnStrComp(std::vector<Variant>& a) {
    Count(a, 2, 3);
    if (Arg(a, 0).Type() == VT_NULL || Arg(a, 1).Type() == VT_NULL) return Variant::Null();
    std::string l = Text(a[0]);
    std::string r = Text(a[1]);
    if (Has(a, 2) && Long(a[2]) == 1) {
      l = Lower(l);
      r = Lower(r);
    }
    const int c = l.compare(r);
    return Variant::Integer(VT_I2, c < 0 ? -1 : c > 0 ? 1 : 0);
  }
  Variant FnString(std::vector<Variant>& a) {
    Count(a, 2, 2);
    const size_t n = Limit(Length(Arg(a, 0)));
    const Variant& c = Arg(a, 1);
    // A text gives its first character, a number its character code: String(3, "abc") is "aaa" and
    // String(3, 65) is "AAA". The blank after Raise is never used; it only gives the expression
    // its type.
    const char ch = c.Type() == VT_BSTR ? (c.Str().empty() ? (Raise(kErrInvalidCall), ' ') : c.Str()[0]) : char(Long(c));
    return Variant(std::string(n, ch));
  }
  Variant FnTypeName(std::vector<Variant>& a) {
    Count(a, 1, 1);
    const Variant& v = Arg(a, 0);
    // Arrays are tested first, as the switch below knows single values only.
    if (v.IsArray()) return Variant("Variant()");
    switch (v.Type()) {
      case VT_EMPTY: return Variant("Empty");
      case VT_NULL: return Variant("Null");
      case VT_I2: return Variant("Integer");
      case VT_I4: return Variant("Long");
      case VT_R4: return Variant("Single");
      case VT_R8: return Variant("Double");
      case VT_CY: return Variant("Currency");
      case VT_DATE: return Variant("Date");
      case VT_BSTR: return Variant("String");
      case VT_BOOL: return Variant("Boolean");
      case VT_UI1: return Variant("Byte");
      case VT_ERROR: return Variant("Error");
      case VT_DISPATCH:
        // Instances of this engine show their class's name; another engine's instance is just an
        // Object.
        if (ClassInstance* instance = Own(v.DispatchValue())) return Variant(instance->runtime->definition->name);
        return Variant(v.DispatchValue() ? "Object" : "Nothing");
      default: return Variant("Unknown");
    }
  }
  Variant FnVarType(std::vector<Variant>& a) {
    Count(a, 1, 1);
    return Variant(int32_t(Arg(a, 0).Type() & ~VT_BYREF));
  }
  Variant FnTimer(std::vector<Variant>& a) {
    Count(a, 0, 0);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    return Variant::Single(float(std::fmod(seconds, 86400.0)));
  }
  Variant FnMsgBox(std::vector<Variant>& a) {
    Count(a, 1, 5);
    // Refused before the arguments are turned into text or the host is called.
    if (!allowUI) Raise(kErrPermissionDenied, "MsgBox");
    const std::string prompt = Text(Arg(a, 0));
    const int buttons = Has(a, 1) ? Long(a[1]) : 0;
    const std::string title = Has(a, 2) ? Text(a[2]) : "VBScript";
    // Without a callback the answer is 1, the value of vbOK.
    const int answer = ui.messageBox ? ui.messageBox(prompt, buttons, title) : 1;
    return Variant::Integer(VT_I2, answer);
  }
  Variant FnInputBox(std::vector<Variant>& a) {
    Count(a, 1, 7);
    if (!allowUI) Raise(kErrPermissionDenied, "InputBox");
    const std::string prompt = Text(Arg(a, 0));
    const std::string title = Has(a, 1) ? Text(a[1]) : "VBScript";
    const std::string initial = Has(a, 2) ? Text(a[2]) : "";
    std::string answer = ui.inputBox ? ui.inputBox(prompt, title, initial) : std::string();
    if (answer.size() > kMaxInputText) answer.resize(kMaxInputText);
    return Variant(std::move(answer));
  }
  // Scripts run with the program's own objects only: no object is made or fetched by name.
  Variant FnCreateObject(std::vector<Variant>&) { Raise(kErrCannotCreate); }

  // ---- code given as text: every rule of the engine holds for it, and its lines count from its
  // own first line.

  static std::string SourceText(const std::vector<Variant>& a) {
    Count(a, 1, 1);
    const Variant& given = Scalar(Arg(a, 0));
    // Tested on the given text first, so an oversized one is not copied. The second test covers
    // values that become text only by conversion.
    if (given.Type() == VT_BSTR && given.Str().size() > kMaxSourceText) Raise(kErrOutOfMemory);
    std::string text = Text(given);
    if (text.size() > kMaxSourceText) Raise(kErrOutOfMemory);
    return text;
  }

  static ScriptError CompileError(const SyntaxError& error) {
    // Inside Execute and Eval a compile error is an ordinary script error that On Error may trap.
    // Its line counts within the given text, and ExecBlock keeps it because it is already set.
    return ScriptError{error.number, error.message, "Microsoft VBScript compilation error", false, error.line};
  }

  struct Nested {
    explicit Nested(Interpreter& i) : interpreter(i) {
      // The check comes first: if it throws, the depth has not been raised and the destructor does
      // not lower it.
      interpreter.CheckDepth();
      ++interpreter.m_executeDepth;
    }
    ~Nested() { --interpreter.m_executeDepth; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    Interpreter& interpreter;
  };

  // Compiles text; its procedures and classes join the engine, and the module stays for the
  // procedure list when it defines any. Gives the statements to run.
  Block Compile(const std::string& text) {
    auto module = std::make_unique<Module>();
    std::vector<std::shared_ptr<ClassRuntime>> classes;
    try {
      *module = Parse(text);
      // As in Run, everything is compiled before anything is registered, so faulty text defines
      // nothing.
      for (const auto& definition : module->classes) classes.push_back(BuildClass(definition));
    } catch (const SyntaxError& error) {
      throw CompileError(error);
    }
    const bool replaced = Register(*module, classes);
    // The caller owns the statements while they run and drops them afterwards. The stored module
    // is left with definitions alone, which DropReplacedModules relies on.
    Block statements = std::move(module->statements);
    module->statements.clear();
    if (!module->procedures.empty() || !module->classes.empty()) {
      m_modules.push_back(std::move(module));
      if (replaced) DropReplacedModules();
    }
    return statements;
  }

  // Modules of Execute whose every procedure and class was defined again since hold nothing.
  void DropReplacedModules() {
    auto replaced = [this](const std::unique_ptr<Module>& module) {
      // A module that still has statements may be running and is kept.
      if (!module->statements.empty()) return false;
      for (const auto& proc : module->procedures) {
        auto it = m_procedures.find(proc->lower);
        if (it != m_procedures.end() && it->second == proc) return false;
      }
      for (const auto& definition : module->classes) {
        auto it = m_classes.find(definition->lower);
        if (it != m_classes.end() && it->second->definition == definition) return false;
      }
      return true;
    };
    // The modules are destroyed when this list goes, after m_modules is in order again: freeing a
    // tree releases the objects cached in it, and that may run script code.
    std::vector<std::unique_ptr<Module>> gone;
    for (auto& module : m_modules) {
      if (replaced(module)) gone.push_back(std::move(module));
    }
    m_modules.erase(std::remove(m_modules.begin(), m_modules.end(), nullptr), m_modules.end());
  }

  // Execute: the statements run in the scope of the caller.
  Variant FnExecute(std::vector<Variant>& a) {
    const std::string text = SourceText(a);
    Nested nested(*this);
    const Block statements = Compile(text);
    // No frame is pushed: a Dim in the text declares a local of the running procedure, or a global
    // at module level.
    ExecBlock(statements);
    return Variant();
  }

  // ExecuteGlobal: the statements run in the global scope.
  Variant FnExecuteGlobal(std::vector<Variant>& a) {
    const std::string text = SourceText(a);
    Nested nested(*this);
    const Block statements = Compile(text);
    const size_t base = m_frames.size();
    // A frame without a procedure or instance: Define creates globals, the caller's locals are out
    // of sight, and the caller's On Error setting does not apply inside.
    m_frames.emplace_back();
    struct Pop {
      Interpreter& interpreter;
      size_t base;
      ~Pop() { interpreter.PopFramesTo(base); }
    } pop{*this, base};
    ExecBlock(statements);
    return Variant();
  }

  // Eval: the value of one expression in the scope of the caller.
  Variant FnEval(std::vector<Variant>& a) {
    const std::string text = SourceText(a);
    Nested nested(*this);
    ExprPtr expression;
    try {
      expression = ParseExpression(text);
    } catch (const SyntaxError& error) {
      throw CompileError(error);
    }
    // References are resolved before returning, as the expression tree goes away with this call.
    return FollowReferences(Eval(*expression)).Dereferenced();
  }

  // Owns the trees of the code that was added, for Procedures and Classes to list and for the
  // statements of a run in progress.
  std::vector<std::unique_ptr<Module>> m_modules;
  std::unordered_map<std::string, std::shared_ptr<Procedure>> m_procedures;
  std::unordered_map<std::string, std::shared_ptr<ClassRuntime>> m_classes;
  std::shared_ptr<EngineLink> m_link = std::make_shared<EngineLink>();
  // Runs inside each other. It tells a Class_Terminate error whether a script is there to report
  // it.
  int m_runDepth = 0;
  int m_executeDepth = 0;  // Execute and Eval inside each other, counted with the calls
  bool m_resetting = false;
  // While above zero, new instances are made without a Class_Terminate of their own.
  int m_inTerminate = 0;
  bool m_abortPending = false;  // an abort met where it could not end the run: the next check does
  std::optional<ScriptEngine::ErrorInfo> m_terminateError;
  std::unordered_map<std::string, std::unique_ptr<Variable>> m_globals;
  std::vector<NamedObject> m_objects;
  std::deque<Frame> m_frames;  // references to a frame stay valid while calls push more
  // Objects in use by the current statement. It works as a stack: code notes the size and later
  // trims back to it.
  std::vector<Variant> m_keepAlive;
  DispatchPtr m_err;
  bool m_optionExplicit = false;
  // Counts every variable defined or taken away: a name's slot holds while the count stays.
  uint64_t m_definitions = 1;
  // The seed is fixed, so an engine produces the same sequence each time until Randomize is run.
  std::mt19937 m_random{12345};
};

void EngineLink::Dying(ClassInstance* instance) {
  // If a holds b and b holds c, finishing a releases b, which comes back here, finds draining set
  // and just joins the queue. The loop of the first call then ends b and after it c, at the same
  // stack depth.
  dying.push_back(instance);
  if (draining) return;
  draining = true;
  while (!dying.empty()) {
    ClassInstance* next = dying.front();
    dying.pop_front();
    Finish(next);
  }
  draining = false;
}

void EngineLink::Finish(ClassInstance* instance) {
  // Class_Terminate runs at most once, and not without an engine or during Reset, which has
  // handled it itself.
  if (!instance->terminated && engine != nullptr && !engine->Resetting()) {
    instance->terminated = true;
    // This reference covers the run. Calls that take and drop further ones return to 1 and not to
    // 0, so the instance cannot be queued a second time meanwhile.
    instance->references = 1;
    engine->RunTerminate(instance);
    // If the script stored the instance somewhere, it lives on, marked as terminated. When that
    // last reference goes, it comes back here and is freed directly.
    if (instance->references.fetch_sub(1) != 1) return;  // Class_Terminate kept a reference
  }
  // The values outlive the instance: it is out of the live list and deleted before the objects it
  // held are released at the end of this function.
  std::vector<Variant> values;
  for (Variable& field : instance->fields) values.push_back(std::exchange(field.value, Variant()));
  live.erase(instance);
  delete instance;
}

HRESULT ClassInstance::Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                              ExcepInfo* exception, uint32_t*) {
  // A host may hold an instance longer than its engine lives, or past a Reset; the call then fails
  // here without touching the interpreter.
  if (link->engine == nullptr || detached) return E_UNEXPECTED;
  return link->engine->HostInvoke(this, id, flags, args, result, exception);
}

ScriptEngine::ScriptEngine() : m_impl(std::make_unique<Interpreter>()) {}
ScriptEngine::~ScriptEngine() = default;

HRESULT ScriptEngine::SetLanguage(std::string_view language) {
  // VBScript is the one language accepted, in any letter case. Nothing is stored.
  return Lower(std::string(language)) == "vbscript" ? S_OK : E_INVALIDARG;
}
void ScriptEngine::SetAllowUI(bool allow) { m_impl->allowUI = allow; }
bool ScriptEngine::AllowUI() const { return m_impl->allowUI; }
void ScriptEngine::SetUseSafeSubset(bool safe) { m_impl->safeSubset = safe; }
bool ScriptEngine::UseSafeSubset() const { return m_impl->safeSubset; }
HRESULT ScriptEngine::AddObject(const std::string& name, IDispatch* object, bool addMembers) {
  return m_impl->AddObject(name, object, addMembers);
}
// AddCode and ExecuteStatement do the same: either may define procedures and run statements.
HRESULT ScriptEngine::AddCode(const std::string& code) { return m_impl->Run(code); }
HRESULT ScriptEngine::ExecuteStatement(const std::string& statement) { return m_impl->Run(statement); }
void ScriptEngine::Reset() { m_impl->Reset(); }
std::vector<ScriptEngine::ProcedureInfo> ScriptEngine::Procedures() const { return m_impl->Procedures(); }
std::vector<std::string> ScriptEngine::Classes() const { return m_impl->Classes(); }
const ScriptEngine::ErrorInfo& ScriptEngine::LastError() const { return m_impl->lastError; }
void ScriptEngine::SetAbortCheck(std::function<bool()> check) { m_impl->abortCheck = std::move(check); }
void ScriptEngine::SetUiCallbacks(UiCallbacks callbacks) { m_impl->ui = std::move(callbacks); }
void ScriptEngine::SetClock(std::function<DATE()> clock) { m_impl->library.clock = std::move(clock); }

HRESULT ScriptEngine::ResultOf(int32_t number) {
  if (number == 0) return S_OK;
  // Engine numbers are placed in the low word: 13 becomes 0x800A000D. Negative numbers are result
  // codes already, as the abort number is, and numbers above 0xFFFF would not fit, so both pass
  // unchanged.
  if (number < 0 || number > 0xFFFF) return HRESULT(number);
  return HRESULT(0x800A0000u | uint32_t(number));
}

}  // namespace kesto::vbs
