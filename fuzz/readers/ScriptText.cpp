#include <string>

#include "fuzz/Readers.h"
#include "outside/vbscript/ScriptEngine.h"
#include "platform/Dispatch.h"

namespace kesto::fuzz {
namespace {

// Statements a script may run before the reader ends it, as Escape would.
constexpr int kStatementBudget = 20000;

// The few members a macro reaches: a status that reads its argument as text (an instance through its
// default member), a collection For Each walks, and a member that keeps what it is given.
class ScriptHost : public DispatchObject {
public:
  DispatchPtr kept;
  std::string status;

  Variant Status(const DispatchArgs& args) {
    status = args.Str(0).substr(0, 256);
    return Variant();
  }
  Variant Keep(const DispatchArgs& args) {
    IDispatch* object = args.Dispatch(0);
    if (object) object->AddRef();
    kept = DispatchPtr::Attach(object);
    return Variant();
  }
  Variant GetCount(const DispatchArgs&) { return Variant(int32_t(3)); }
  Variant Item(const DispatchArgs& args) {
    if (args.I4(0) < 0 || args.I4(0) >= 3) ThrowDispatchException(0xF200, "Invalid Item");
    return Variant(args.I4(0) * 10);
  }
  Variant Items(const DispatchArgs&) { return Variant::Dispatch(this); }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<ScriptHost>()
                                           .Method("Status", {VT_BSTR}, VT_EMPTY, &ScriptHost::Status)
                                           .Method("Keep", {VT_DISPATCH}, VT_EMPTY, &ScriptHost::Keep)
                                           .ReadOnly("Count", VT_I4, &ScriptHost::GetCount)
                                           .Method("Item", {VT_I4}, VT_I4, &ScriptHost::Item)
                                           .ReadOnly("Items", VT_DISPATCH, &ScriptHost::Items)
                                           .Enumerator("Count", "Item")
                                           .Build();
    return table;
  }
};

}  // namespace

bool RunScriptText(const uint8_t* data, size_t size) {
  auto* host = new ScriptHost();
  DispatchPtr hold = DispatchPtr::Attach(host);
  bool ran = false;
  {
    vbs::ScriptEngine engine;
    engine.AddObject("Kesto", host, true);
    int budget = kStatementBudget;
    engine.SetAbortCheck([&budget] { return --budget < 0; });
    ran = SUCCEEDED(engine.AddCode(std::string(reinterpret_cast<const char*>(data), size)));
    // The reset ends every instance the script made, cycles included; one the host kept stays, inert.
    engine.Reset();
  }
  if (IDispatch* kept = host->kept.Get()) {
    Variant ignored;
    kept->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &ignored, nullptr, nullptr);
  }
  host->kept = DispatchPtr();
  return ran;
}

}  // namespace kesto::fuzz
