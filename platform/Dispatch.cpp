/*
 * Runs calls on objects whose members are known by name. GetIDsOfNames turns a name into an id
 * through the object's DispatchTable; Invoke finds the member by that id, chooses between call,
 * get and put, converts the arguments, runs the member's function and turns its failures into
 * result codes. InvokeByName joins the two steps. The collection enumerator is built on the same
 * calls, and a locked, process-wide registry creates objects by class name without regard to case.
 */
#include "platform/Dispatch.h"

#include <map>
#include <mutex>
#include <new>

namespace kesto {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string LowerName(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

bool IsOmitted(const Variant& value) {
  const Variant& v = FollowReferences(value);
  return v.Type() == VT_ERROR && v.ErrorCode() == DISP_E_PARAMNOTFOUND;
}

size_t CountGiven(std::span<const Variant> args) {
  size_t given = 0;
  for (const Variant& arg : args) given += IsOmitted(arg) ? 0 : 1;
  return given;
}

// One argument in its declared kind; VARIANT arguments pass as given.
HRESULT ConvertArgument(const Variant& arg, VARTYPE kind, Variant& out) {
  if (kind == VT_VARIANT) {
    out = arg;
    return S_OK;
  }
  if (IsOmitted(arg)) return DISP_E_PARAMNOTFOUND;
  return VariantChangeType(out, arg, 0, kind);
}

// The arguments in their declared kinds: trailing VARIANT arguments may be left out (they arrive
// omitted), omitted ones past the declared count are dropped; any other count is DISP_E_BADPARAMCOUNT.
HRESULT ConvertArguments(std::span<const Variant> given, const std::vector<VARTYPE>& kinds, DispatchArgs& out,
                         uint32_t* argError) {
  // Omitted arguments past the declared ones count for nothing.
  while (given.size() > kinds.size() && IsOmitted(given.back())) given = given.first(given.size() - 1);
  if (given.size() > kinds.size()) return DISP_E_BADPARAMCOUNT;
  std::vector<Variant> values(kinds.size());
  // With kinds VT_I4 and VT_VARIANT, one given argument is enough and the second arrives as
  // Missing; none at all is DISP_E_BADPARAMCOUNT, since the VT_I4 cannot be left out.
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i >= given.size()) {
      if (kinds[i] != VT_VARIANT) return DISP_E_BADPARAMCOUNT;
      values[i] = Variant::Missing();
      continue;
    }
    if (HRESULT hr = ConvertArgument(given[i], kinds[i], values[i]); FAILED(hr)) {
      if (argError) *argError = uint32_t(i);
      return hr;
    }
  }
  out = DispatchArgs(std::move(values));
  return S_OK;
}

enum class Operation { Call, Get, Put };

// Put flags win over everything else. For a property that declares one argument, DISPATCH_METHOD
// with two given values is a put and with one a get; omitted arguments do not count.
Operation ChooseOperation(const DispatchMember& member, WORD flags, std::span<const Variant> args) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return Operation::Put;
  if (member.kind == MemberKind::Method || member.kind == MemberKind::Open) return Operation::Call;
  // A statement call with one value more than the get takes sets the property, as recorded lines do.
  if ((flags & DISPATCH_METHOD) && CountGiven(args) == member.args.size() + 1) return Operation::Put;
  return Operation::Get;
}

}  // namespace

void ThrowDispatchException(uint16_t code, std::string description) {
  throw DispatchException(code, std::move(description));
}

const Variant& DispatchArgs::operator[](size_t i) const {
  // Reading past the end gives this default value; being static, it outlives the call that
  // returned the reference.
  static const Variant kNone;
  return i < m_values.size() ? m_values[i] : kNone;
}

// Resolves the default member and _NewEnum once, as ids, so At need not compare names. A
// DefaultValue entry only names, in standsFor, the member it stands for.
DispatchTable::DispatchTable(std::vector<DispatchMember> members) : m_members(std::move(members)) {
  for (const DispatchMember& member : m_members) {
    if (member.kind != MemberKind::DefaultValue) continue;
    m_default = Find(member.standsFor);
  }
  m_newEnum = Find("_NewEnum");
}

DISPID DispatchTable::Find(std::string_view name) const {
  if (name.empty()) return DISPID_UNKNOWN;
  for (size_t i = 0; i < m_members.size(); ++i) {
    // Ids are positions counted from 1, and the first of two equal names wins.
    if (SameName(m_members[i].name, name)) return DISPID(i + 1);
  }
  return DISPID_UNKNOWN;
}

const DispatchMember* DispatchTable::At(DISPID id) const {
  if (id == DISPID_VALUE) id = m_default;
  if (id == DISPID_NEWENUM) id = m_newEnum;
  if (id < 1 || size_t(id) > m_members.size()) return nullptr;
  const DispatchMember* member = &m_members[size_t(id) - 1];
  // A DefaultValue entry reached by its own name leads to the member it stands for; when the
  // default is itself such an entry, the unknown id ends the recursion with null.
  if (member->kind == MemberKind::DefaultValue) return At(m_default == id ? DISPID_UNKNOWN : m_default);
  return member;
}

unsigned long DispatchObject::AddRef() { return m_references.fetch_add(1) + 1; }

unsigned long DispatchObject::Release() {
  // Uses the value fetch_sub returned: another thread may drop the last reference right
  // afterwards, so the count must not be read again.
  unsigned long left = m_references.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchObject::GetIDsOfNames(std::string_view name, DISPID& id) {
  id = Table().Find(name);
  return id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

// True only for a read that Invoke would also treat as a get, since both ask ChooseOperation.
bool DispatchObject::IsAnyThreadGet(DISPID id, WORD flags, std::span<const Variant> args) const {
  const DispatchMember* member = Table().At(id);
  if (member == nullptr || !member->anyThread || !member->get) return false;
  // A member that can be set does not keep its value.
  if (member->kind != MemberKind::ReadOnly && member->kind != MemberKind::ReadOnlyWithArgument) return false;
  return ChooseOperation(*member, flags, args) == Operation::Get;
}

HRESULT DispatchObject::Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                               ExcepInfo* exception, uint32_t* argError) {
  const DispatchMember* member = Table().At(id);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  Operation operation = ChooseOperation(*member, flags, args);
  try {
    if (member->kind == MemberKind::Open) {
      // An Open member takes any arguments unconverted; a put is accepted and dropped.
      if (operation != Operation::Put && result) *result = member->answer;
      return S_OK;
    }
    if (operation == Operation::Put) {
      if (member->kind == MemberKind::Method) return DISP_E_MEMBERNOTFOUND;
      if (!member->put) ThrowDispatchException(kSetNotSupported, "Property is read-only");
      if (args.empty()) return DISP_E_BADPARAMCOUNT;
      DispatchArgs converted;
      // The last argument is the new value and those before it are the property's own arguments:
      // given (3, 7), 3 is converted to the declared kind and 7 to the member's type, and a
      // failure on 7 is reported as argument 1.
      if (HRESULT hr = ConvertArguments(args.first(args.size() - 1), member->args, converted, argError); FAILED(hr)) {
        return hr;
      }
      Variant value;
      if (HRESULT hr = ConvertArgument(args.back(), member->type, value); FAILED(hr)) {
        if (argError) *argError = uint32_t(args.size() - 1);
        return hr;
      }
      member->put(this, converted, value);
      return S_OK;
    }
    // Methods run through get as well, so from here on a call and a property read are the same.
    if (!member->get) ThrowDispatchException(kGetNotSupported, "Property is write-only");
    DispatchArgs converted;
    if (HRESULT hr = ConvertArguments(args, member->args, converted, argError); FAILED(hr)) return hr;
    Variant value = member->get(this, converted);
    // A value of another type than the declared one is converted for the caller; an empty value,
    // or a member declared VT_EMPTY or VT_VARIANT, passes as it is.
    if (member->type != VT_EMPTY && member->type != VT_VARIANT && !value.IsEmpty() && value.Type() != member->type) {
      if (HRESULT hr = VariantChangeType(value, value, 0, member->type); FAILED(hr)) return hr;
    }
    if (result) *result = std::move(value);
    return S_OK;
  } catch (const DispatchException& raised) {
    // Only DispatchException and bad_alloc become result codes; another exception passes through
    // to the caller.
    if (exception) *exception = ExcepInfo{raised.Code(), Source(), raised.Description(), raised.HelpContext()};
    return DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool GetDispIdByName(IDispatch* object, std::string_view name, DISPID& id) {
  if (object == nullptr) return false;
  return SUCCEEDED(object->GetIDsOfNames(name, id));
}

HRESULT InvokeByName(IDispatch* object, std::string_view name, WORD flags, std::vector<Variant> args,
                     Variant* result, ExcepInfo* exception) {
  if (object == nullptr) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(name, id); FAILED(hr)) return hr;
  return object->Invoke(id, flags, args, result, exception, nullptr);
}

namespace {

// Walks a collection through its count and item members, by ids looked up once. The count is read
// anew before every element, so the walk follows a collection that grows or shrinks meanwhile.
class IndexedEnumerator final : public DispatchObject, public IEnumVariant {
public:
  IndexedEnumerator(IDispatch* collection, std::string_view count, std::string_view item, int32_t first)
      : m_first(first), m_next(first) {
    // The reference added here is the enumerator's own and keeps the collection alive while the
    // walk lasts.
    collection->AddRef();
    m_collection = DispatchPtr::Attach(collection);
    if (!GetDispIdByName(collection, count, m_count)) m_count = DISPID_UNKNOWN;
    if (!GetDispIdByName(collection, item, m_item)) m_item = DISPID_UNKNOWN;
  }

  HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) override {
    uint32_t given = 0;
    while (given < count) {
      Variant total;
      // A collection that lacks either member enumerates as empty, not as an error.
      if (m_count == DISPID_UNKNOWN || m_item == DISPID_UNKNOWN) break;
      if (FAILED(m_collection->Invoke(m_count, DISPATCH_PROPERTYGET, {}, &total, nullptr, nullptr))) break;
      Variant size;
      // The difference is the number of elements already passed: from first 1 with 3 elements,
      // indexes 1 to 3 give 0 to 2, and index 4 ends the walk.
      if (FAILED(VariantChangeType(size, total, 0, VT_I4)) || m_next - m_first >= size.IntValue()) break;
      const Variant index(m_next);
      Variant element;
      if (HRESULT hr = m_collection->Invoke(m_item, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::span(&index, 1),
                                            &element, nullptr, nullptr);
          FAILED(hr)) {
        // The elements before the failure stay counted, and m_next has not moved, so the next call
        // asks for the same index again.
        if (fetched) *fetched = given;
        return hr;
      }
      ++m_next;
      items[given++] = std::move(element);
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(uint32_t count) override {
    m_next += int32_t(count);
    return S_OK;
  }
  HRESULT Reset() override {
    m_next = m_first;
    return S_OK;
  }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<IndexedEnumerator>().Build();
    return table;
  }

private:
  DispatchPtr m_collection;
  DISPID m_count = DISPID_UNKNOWN;
  DISPID m_item = DISPID_UNKNOWN;
  int32_t m_first;
  int32_t m_next;
};

}  // namespace

IDispatch* CreateIndexedEnumerator(IDispatch* collection, std::string_view countMember, std::string_view itemMember,
                                   int32_t first) {
  if (collection == nullptr) return nullptr;
  return new IndexedEnumerator(collection, countMember, itemMember, first);
}

namespace {

struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, DispatchFactory> factories;  // by lower-case name
};

ClassRegistry& Classes() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

void RegisterDispatchClass(const std::string& progId, DispatchFactory factory) {
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  // A later registration under the same name, in upper or lower case, replaces the earlier one.
  registry.factories[LowerName(progId)] = std::move(factory);
}

void UnregisterDispatchClass(const std::string& progId) {
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  registry.factories.erase(LowerName(progId));
}

IDispatch* CreateDispatchObject(std::string_view progId) {
  DispatchFactory factory;
  {
    ClassRegistry& registry = Classes();
    std::lock_guard guard(registry.lock);
    auto it = registry.factories.find(LowerName(progId));
    if (it == registry.factories.end()) return nullptr;
    // Copied so that the factory runs after the lock is released: it may itself register or create
    // classes, and one thread must not lock a std::mutex twice.
    factory = it->second;
  }
  return factory ? factory() : nullptr;
}

}  // namespace kesto
