#pragma once
// Our stand-in for COM automation: dispatch objects that scripts, plug-ins and the program reach by
// member name, the dispatch exception through which a member reports a failure, and the classes that
// can be created by name.
//
// A class lists its members once, in their member-id order (ids from 1; id 0 is the default member),
// with each member's kind, argument types and get and put functions. The layer matches names without
// regard to case, converts every argument to the declared kind before the member sees it, and answers
// a put on a read-only property or a get on a write-only one with the "not supported" errors.
// Arguments travel in call order (not COM's reversed order); a put's new value comes last.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

using DISPID = int32_t;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
// The member that gives a collection's enumerator (For Each); a table answers it with its "_NewEnum".
constexpr DISPID DISPID_NEWENUM = -4;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// The class library's own codes for a refused get or put.
constexpr uint16_t kSetNotSupported = 383;
constexpr uint16_t kGetNotSupported = 394;

// What a failing member left for its caller (Invoke answers DISP_E_EXCEPTION).
struct ExcepInfo {
  uint16_t code = 0;
  std::string source;
  std::string description;
  uint32_t helpContext = 0;
};

// A reference-counted automation object.
class IDispatch {
public:
  virtual ~IDispatch() = default;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  // The member id of a name, without regard to case; DISP_E_UNKNOWNNAME when there is none.
  virtual HRESULT GetIDsOfNames(std::string_view name, DISPID& id) = 0;
  // Calls member id with the arguments in call order. result may be null. A member's failure answers
  // DISP_E_EXCEPTION with exception filled; an argument that does not convert answers the conversion's
  // code with argError (when given) set to its position.
  virtual HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo* exception,
                         uint32_t* argError) = 0;
};

// Walks the elements of a collection, as For Each asks for them. The enumerator a collection's
// DISPID_NEWENUM member gives is a dispatch object that also implements this.
class IEnumVariant {
public:
  virtual ~IEnumVariant() = default;
  // Up to count elements into items; S_FALSE when fewer were left (fetched says how many).
  virtual HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
};

// An enumerator over a collection with a count member and an item member that takes an index from
// first: it holds the collection and asks both members at every step, so that it follows a collection
// that changes while it is walked. Holds its creator's reference.
IDispatch* CreateIndexedEnumerator(IDispatch* collection, std::string_view countMember, std::string_view itemMember,
                                   int32_t first = 0);

// Raised by a member: a 16-bit code and a text, as the caller receives them.
class DispatchException : public std::exception {
public:
  DispatchException(uint16_t code, std::string description, uint32_t helpContext = 0)
      : m_code(code), m_description(std::move(description)), m_helpContext(helpContext) {}
  uint16_t Code() const { return m_code; }
  const std::string& Description() const { return m_description; }
  uint32_t HelpContext() const { return m_helpContext; }
  const char* what() const noexcept override { return m_description.c_str(); }

private:
  uint16_t m_code;
  std::string m_description;
  uint32_t m_helpContext;
};

[[noreturn]] void ThrowDispatchException(uint16_t code, std::string description);

enum class MemberKind {
  Method,
  Property,              // get and put
  ReadOnly,              // a put is refused
  WriteOnly,             // a get is refused
  ReadOnlyWithArgument,  // a get that takes arguments; a put is refused
  DefaultValue,          // takes a position of its own and stands for another member
  Open,                  // any arguments, a fixed answer: a member whose work lives elsewhere
};

// The arguments of one call, each converted to the kind its member declares. An argument declared
// VARIANT is passed as the caller gave it (references and omitted arguments included).
class DispatchArgs {
public:
  DispatchArgs() = default;
  explicit DispatchArgs(std::vector<Variant> values) : m_values(std::move(values)) {}
  size_t Count() const { return m_values.size(); }
  const Variant& operator[](size_t i) const;  // empty past the end
  int16_t I2(size_t i) const { return int16_t((*this)[i].IntValue()); }
  int32_t I4(size_t i) const { return int32_t((*this)[i].IntValue()); }
  float R4(size_t i) const { return float((*this)[i].RealValue()); }
  double R8(size_t i) const { return (*this)[i].RealValue(); }
  bool Bool(size_t i) const { return (*this)[i].IntValue() != 0; }
  const std::string& Str(size_t i) const { return (*this)[i].Str(); }
  IDispatch* Dispatch(size_t i) const { return (*this)[i].DispatchValue(); }

private:
  std::vector<Variant> m_values;
};

using MemberGet = std::function<Variant(void* self, const DispatchArgs& args)>;
using MemberPut = std::function<void(void* self, const DispatchArgs& args, const Variant& value)>;

struct DispatchMember {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::vector<VARTYPE> args;  // of the method or the get; a put's value follows them
  VARTYPE type = VT_EMPTY;    // the property's value, or the method's result (VT_EMPTY: none)
  MemberGet get;              // the method, or the property's get
  MemberPut put;
  Variant answer;             // an open member's answer
  std::string standsFor;      // a default-value entry's member
  // The get reads only values the object holds itself and that never change once it is made, so a
  // caller on any thread may run it (MemberList::AnyThread).
  bool anyThread = false;
};

class DispatchTable {
public:
  explicit DispatchTable(std::vector<DispatchMember> members);
  // DISPID_UNKNOWN when no member has that name.
  DISPID Find(std::string_view name) const;
  // Id 0 gives the default member; null for an id past the table or a table without a default.
  const DispatchMember* At(DISPID id) const;
  size_t Size() const { return m_members.size(); }
  const DispatchMember& Member(size_t position) const { return m_members[position]; }

private:
  std::vector<DispatchMember> m_members;
  DISPID m_default = DISPID_UNKNOWN;
  DISPID m_newEnum = DISPID_UNKNOWN;
};

// Builds a class's table from member functions, in member-id order.
template <class T>
class MemberList {
public:
  using Get = Variant (T::*)(const DispatchArgs& args);
  using Put = void (T::*)(const DispatchArgs& args, const Variant& value);

  MemberList& Method(const char* name, std::vector<VARTYPE> args, VARTYPE result, Get call) {
    return Add({name, MemberKind::Method, std::move(args), result, Bind(call), {}, {}, {}});
  }
  MemberList& Property(const char* name, VARTYPE type, Get get, Put put) {
    return Add({name, MemberKind::Property, {}, type, Bind(get), Bind(put), {}, {}});
  }
  MemberList& ReadOnly(const char* name, VARTYPE type, Get get) {
    return Add({name, MemberKind::ReadOnly, {}, type, Bind(get), {}, {}, {}});
  }
  MemberList& WriteOnly(const char* name, VARTYPE type, Put put) {
    return Add({name, MemberKind::WriteOnly, {}, type, {}, Bind(put), {}, {}});
  }
  MemberList& ReadOnlyWithArgument(const char* name, std::vector<VARTYPE> args, VARTYPE type, Get get) {
    return Add({name, MemberKind::ReadOnlyWithArgument, std::move(args), type, Bind(get), {}, {}, {}});
  }
  // A property whose get takes arguments; the put takes the same arguments, then the value.
  MemberList& PropertyWithArgument(const char* name, std::vector<VARTYPE> args, VARTYPE type, Get get, Put put) {
    return Add({name, MemberKind::Property, std::move(args), type, Bind(get), Bind(put), {}, {}});
  }
  MemberList& Default(const char* member) {
    return Add({"", MemberKind::DefaultValue, {}, VT_EMPTY, {}, {}, {}, member});
  }
  MemberList& Open(const char* name, Variant answer = Variant()) {
    return Add({name, MemberKind::Open, {}, VT_VARIANT, {}, {}, std::move(answer), {}});
  }
  // "_NewEnum", the enumerator member (DISPID_NEWENUM) of a collection with a count member and an
  // item member taking a 0-based index. Goes last, so that the other members keep their ids.
  MemberList& Enumerator(const char* countMember, const char* itemMember) {
    MemberGet get = [count = std::string(countMember), item = std::string(itemMember)](void* self, const DispatchArgs&) {
      return Variant::AttachDispatch(CreateIndexedEnumerator(static_cast<T*>(self), count, item));
    };
    return Add({"_NewEnum", MemberKind::ReadOnly, {}, VT_DISPATCH, std::move(get), {}, {}, {}});
  }
  // The member listed last: its get reads only values the object holds itself and that never change
  // once the object is made (no state of the program, no set on the object), so a caller on another
  // thread than the user-interface thread may run it there.
  MemberList& AnyThread() {
    if (!m_members.empty()) m_members.back().anyThread = true;
    return *this;
  }
  DispatchTable Build() { return DispatchTable(std::move(m_members)); }

private:
  MemberList& Add(DispatchMember member) {
    m_members.push_back(std::move(member));
    return *this;
  }
  static MemberGet Bind(Get fn) {
    return [fn](void* self, const DispatchArgs& args) { return (static_cast<T*>(self)->*fn)(args); };
  }
  static MemberPut Bind(Put fn) {
    return [fn](void* self, const DispatchArgs& args, const Variant& value) {
      (static_cast<T*>(self)->*fn)(args, value);
    };
  }
  std::vector<DispatchMember> m_members;
};

// The base of every automation object of the program: an atomic reference count that starts at 1 (the
// creator's reference) and deletes the object at the final release, and dispatch through the class's
// member table. Tables are built once per class and never change, so looking a name up reads nothing
// that another thread writes: it may run on any thread (lookup and calls are final for that reason).
class DispatchObject : public IDispatch {
public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT GetIDsOfNames(std::string_view name, DISPID& id) final;
  HRESULT Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result, ExcepInfo* exception,
                 uint32_t* argError) final;
  // Whether this call is a get of a member marked AnyThread, which a caller may run on its own thread.
  bool IsAnyThreadGet(DISPID id, WORD flags, std::span<const Variant> args) const;
  // Whether the id names a member (Invoke answers DISP_E_MEMBERNOTFOUND for any other).
  bool HasMember(DISPID id) const { return Table().At(id) != nullptr; }

protected:
  DispatchObject() = default;
  ~DispatchObject() override = default;
  virtual const DispatchTable& Table() const = 0;
  // Where a raised error says it came from.
  virtual std::string Source() const { return "Kesto"; }

private:
  std::atomic<unsigned long> m_references{1};
};

// Holds one reference on a dispatch object and lets it go when it goes.
class DispatchPtr {
public:
  DispatchPtr() = default;
  // Takes over a reference the caller holds.
  static DispatchPtr Attach(IDispatch* object) {
    DispatchPtr p;
    p.m_object = object;
    return p;
  }
  DispatchPtr(const DispatchPtr& other) : m_object(other.m_object) {
    if (m_object) m_object->AddRef();
  }
  DispatchPtr(DispatchPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  DispatchPtr& operator=(DispatchPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~DispatchPtr() {
    if (m_object) m_object->Release();
  }
  IDispatch* Get() const { return m_object; }
  IDispatch* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

private:
  IDispatch* m_object = nullptr;
};

// Looks a member's id up by name. False for a null object or a name the object does not know; a null
// object leaves `id` as it was.
bool GetDispIdByName(IDispatch* object, std::string_view name, DISPID& id);

// Calls a member by name: looks the id up, then invokes it.
HRESULT InvokeByName(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args,
                     Variant* result, ExcepInfo* exception = nullptr);

// Classes that can be created by name ("Kesto.KestoServer" and the like), matched without regard to
// case. A factory gives a new object holding its creator's reference.
using DispatchFactory = std::function<IDispatch*()>;
void RegisterDispatchClass(const std::string& progId, DispatchFactory factory);
void UnregisterDispatchClass(const std::string& progId);
// Null for a name that was not registered.
IDispatch* CreateDispatchObject(std::string_view progId);

}  // namespace kesto
