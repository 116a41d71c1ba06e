// The script corpus: recorded lines, key-frame and selection blocks, the generated constants, a macro
// document and small scripts, each replayed against the recording object tree and its call log
// compared with the expected one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "outside/vbscript/ScriptEngine.h"
#include "outside/vbscript/tests/RecordingObject.h"

namespace kesto::vbs {
namespace {

std::string CorpusPath(const std::string& name) { return std::string(KESTO_VBSCRIPT_CORPUS) + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Joined(const testing::CallLog& log) {
  std::string out;
  for (const std::string& line : log) out += line + "\n";
  return out;
}

// An engine as the macro host sets it up: "Kesto" with its members, then the generated constants.
struct Host {
  Host() : log(std::make_shared<testing::CallLog>()) {
    DispatchPtr root = DispatchPtr::Attach(testing::RecordingObject::Create("Kesto", log));
    EXPECT_EQ(engine.AddObject("Kesto", root.Get(), true), S_OK);
    EXPECT_EQ(engine.AddCode(ReadFile(CorpusPath("constants.vbs"))), S_OK) << engine.LastError().description;
    log->clear();
  }
  std::shared_ptr<testing::CallLog> log;
  ScriptEngine engine;
};

struct CorpusCase {
  const char* script;
  const char* entry;  // run after the script's code is added; none when empty
};

TEST(CorpusTest, EveryScriptReplaysToItsCallLog) {
  const CorpusCase cases[] = {
      {"recorded_lines.vbs", ""},
      {"macro_document.vbs", "Go : ShowNews"},
      {"loops.vbs", ""},
      {"select.vbs", ""},
      {"errors.vbs", ""},
      {"arrays.vbs", ""},
      {"classes.vbs", ""},
      {"execute.vbs", ""},
  };
  for (const CorpusCase& c : cases) {
    Host host;
    ASSERT_EQ(host.engine.AddCode(ReadFile(CorpusPath(c.script))), S_OK)
        << c.script << ": " << host.engine.LastError().description << " at line " << host.engine.LastError().line;
    if (*c.entry) {
      ASSERT_EQ(host.engine.ExecuteStatement(c.entry), S_OK) << c.script << ": " << host.engine.LastError().description;
    }
    const std::string expected = ReadFile(CorpusPath(std::string(c.script) + ".log"));
    ASSERT_FALSE(expected.empty()) << c.script;
    if (std::getenv("KESTO_WRITE_CORPUS_LOGS")) std::ofstream(CorpusPath(std::string(c.script) + ".log")) << Joined(*host.log);
    EXPECT_EQ(Joined(*host.log), expected) << c.script;
  }
}

}  // namespace
}  // namespace kesto::vbs
