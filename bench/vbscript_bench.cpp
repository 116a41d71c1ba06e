// The script engine: a loop of a million steps with arithmetic and string joins, and ten thousand
// recorded lines replayed against an object tree (where the call sites' cached member ids pay off).

#include <benchmark/benchmark.h>

#include "outside/vbscript/ScriptEngine.h"
#include "platform/Dispatch.h"

namespace kesto::vbs {
namespace {

// A canvas whose scene takes selections and key frames.
class Node : public DispatchObject {
public:
  // The constructor is private, so Nodes are made on the heap here, and the caller takes over the
  // new reference by attaching it.
  static Node* Create() { return new Node(); }
  // Makes a new Node on every read, so canvas, scene and active object are separate objects of
  // this one class.
  Variant GetChild(const DispatchArgs&) { return Variant::AttachDispatch(Create()); }
  // Serves both Select and KeyFrame; the empty result agrees with their VT_EMPTY return type.
  Variant Count(const DispatchArgs&) {
    ++calls;
    return Variant();
  }
  void SetValue(const DispatchArgs&, const Variant&) { ++calls; }
  Variant GetValue(const DispatchArgs&) { return Variant(calls); }
  // Static, so the count runs on across all Nodes; reading Name returns it.
  static inline int32_t calls = 0;

protected:
  const DispatchTable& Table() const override {
    // Built once and shared by all Nodes, so a member id found on one Node also fits the next new
    // one at the same call site.
    static const DispatchTable table = MemberList<Node>()
                                           .ReadOnly("ActiveCanvas", VT_DISPATCH, &Node::GetChild)
                                           .ReadOnly("Scene", VT_DISPATCH, &Node::GetChild)
                                           .ReadOnly("ActiveObject", VT_DISPATCH, &Node::GetChild)
                                           .Method("Select", {VT_VARIANT, VT_VARIANT}, VT_EMPTY, &Node::Count)
                                           .Method("KeyFrame", {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT},
                                                   VT_EMPTY, &Node::Count)
                                           .Property("Name", VT_VARIANT, &Node::GetValue, &Node::SetValue)
                                           .Build();
    return table;
  }

private:
  Node() = default;
};

void BM_LoopWithArithmeticAndJoins(benchmark::State& state) {
  ScriptEngine engine;
  for (auto _ : state) {
    engine.Reset();
    // Multiplication binds before Mod and Mod before addition, so i = 5 adds 10 Mod 7 = 3. The
    // join runs for every thousandth i, 1000 times in all.
    HRESULT hr = engine.ExecuteStatement(
        "Dim i, total, text\r\nFor i = 1 To 1000000\r\n total = total + i * 2 Mod 7\r\n"
        " If i Mod 1000 = 0 Then text = text & i & \",\"\r\nNext\r\n");
    if (FAILED(hr)) state.SkipWithError("the loop failed");
  }
}
BENCHMARK(BM_LoopWithArithmeticAndJoins)->Unit(benchmark::kMillisecond);

void BM_ReplayRecordedLines(benchmark::State& state) {
  ScriptEngine engine;
  DispatchPtr root = DispatchPtr::Attach(Node::Create());
  engine.AddObject("Kesto", root.Get(), true);
  // Lets the recorded lines say ActiveCanvas without the Kesto prefix; assigning to the function's
  // own name sets its result.
  engine.AddCode("Function ActiveCanvas\r\nSet ActiveCanvas = Kesto.ActiveCanvas\r\nEnd Function\r\n");
  std::string macro = "Sub Replay\r\n";
  // Steps by 4 for 2500 blocks of four lines each, Select, With, KeyFrame and Name, not counting
  // End With.
  for (int i = 0; i < 10000; i += 4) {
    macro += "ActiveCanvas.Scene.Select \"Title\", 4\r\n";
    macro += "With ActiveCanvas.Scene.ActiveObject\r\n   .KeyFrame 0, " + std::to_string(i) + ", 1.5, 1\r\n";
    macro += "   .Name = \"Node\"\r\nEnd With\r\n";
  }
  macro += "End Sub\r\n";
  // The text is added once, outside the timing; the loop only calls the Sub by name.
  engine.AddCode(macro);
  for (auto _ : state) {
    if (FAILED(engine.ExecuteStatement("Replay"))) state.SkipWithError("the replay failed");
  }
}
BENCHMARK(BM_ReplayRecordedLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesto::vbs
