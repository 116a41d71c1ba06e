/*
 * Turns a command line into a few lines of VBScript and runs them in a local script engine, where
 * the name Kesto stands for the root object of the program at the other end of the socket.
 * RunKestoAuto parses the words and builds the code, RunStatement opens a session for it, and
 * RunCode executes it and turns the outcome into an exit code. Results come back through a second
 * script object, KestoAuto, that prints or keeps values. The commands wait-ready and events use
 * the connection directly, without a script. A watchdog thread can end the process when a request
 * hangs.
 */
#include "tools/kesto-auto/KestoAuto.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "automation/remote/AutomationClient.h"
#include "outside/vbscript/ScriptEngine.h"
#include "platform/Dispatch.h"

namespace kesto::tools {
namespace {

using remote::AutomationClient;

// The default times, the erase names and the exit codes are written out by hand here. A change to
// kDefaultTimeout, to kEraseKinds or to the 30 seconds of wait-ready has to be repeated in this
// text.
constexpr const char* kUsage =
    "usage: kesto-auto [--socket PATH] [--timeout SECONDS] COMMAND [ARGUMENTS]\n"
    "Drives the running program over its automation socket. Every command gives up after --timeout\n"
    "seconds (default 10; wait-ready 30, events without limit; 0 no limit) and then exits with 4.\n"
    "\n"
    "  run SCRIPT.vbs         runs the script with Kesto bound to the program's root object\n"
    "                           kesto-auto run show.vbs\n"
    "  get PATH [ARGS...]     prints a member of the root object\n"
    "                           kesto-auto get FrameBuffer(1).Name\n"
    "  call PATH [ARGS...]    calls a member and prints its answer\n"
    "                           kesto-auto call MessageType /srv/messages/00000001.kst\n"
    "  set PATH VALUE         sets a property\n"
    "                           kesto-auto set Message 12\n"
    "  read NUMBER            reads a stored message into the canvas of the current channel\n"
    "                           kesto-auto read 1\n"
    "  take [CHANNEL]         puts the canvas scene on air on the channel (the active one when none\n"
    "                         is given) and plays it\n"
    "                           kesto-auto take 1\n"
    "  erase [KIND]           takes graphics off air: a number or a name, EraseAllOutput by default\n"
    "                         (EraseTextActiveWindow EraseAllText EraseScene EraseAllOutput\n"
    "                         EraseActiveOutput EraseOutput1..EraseOutput4 EraseTemplatesLeaveText\n"
    "                         EraseScenes)\n"
    "                           kesto-auto erase EraseOutput1\n"
    "  field FIELD TEXT       sets a field of the current channel's scene: a template field by name or\n"
    "                         template id, else the text window of that name or number (0 the first)\n"
    "                           kesto-auto field Name \"Ada Lovelace\"\n"
    "  wait-ready             waits until the program has started and serves every request\n"
    "                           kesto-auto wait-ready --timeout 60\n"
    "  events [--until N]     prints every event and status text as it comes\n"
    "                           kesto-auto events --until 29\n"
    "\n"
    "exit codes: 0 success, 1 usage, 2 connection refused, 3 script or member error (its text on the\n"
    "error output), 4 other failure or the time ran out\n";

constexpr double kDefaultTimeout = 10;

// The erase kinds by name, in number order.
constexpr const char* kEraseKinds[] = {"EraseTextActiveWindow", "EraseAllText",   "EraseScene",   "EraseAllOutput",
                                       "EraseActiveOutput",     "EraseOutput1",   "EraseOutput2", "EraseOutput3",
                                       "EraseOutput4",          "EraseTemplatesLeaveText", "EraseScenes"};

std::string Lower(std::string text) {
  // The character goes in as unsigned char because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The whole text has to match: "12" and "-3" pass, while "", "+3" and "3.0" do not.
bool IsInteger(const std::string& text) { return std::regex_match(text, std::regex("-?[0-9]+")); }

// A command-line value as a script text literal.
std::string Quoted(const std::string& value) {
  // VBScript writes a quote inside a literal as two quotes, and a literal cannot span lines. A
  // line feed therefore closes the literal and joins in Chr(10): a, line feed, b becomes "a" &
  // Chr(10) & "b". The result can thus be an expression rather than a single literal.
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += "\"\"";
    else if (c == '\n') quoted += "\" & Chr(10) & \"";
    else quoted += c;
  }
  return quoted + "\"";
}

// A command-line value as a script literal: numbers and True/False as they are, anything else a text.
std::string Literal(const std::string& value) {
  // 12, -1.5 and TRUE go through bare and reach the member as number or Boolean. Forms such as .5
  // or 1e5 do not match and are passed as text.
  if (std::regex_match(value, std::regex("-?[0-9]+(\\.[0-9]+)?")) || Lower(value) == "true" || Lower(value) == "false")
    return value;
  return Quoted(value);
}

// `from` skips the command and the member name. The words 7 and ada become 7, "ada"; with nothing
// left the list is empty, which callers take as a sign to leave out the parentheses.
std::string Arguments(const std::vector<std::string>& args, size_t from) {
  std::string list;
  for (size_t i = from; i < args.size(); ++i) list += (list.empty() ? "" : ", ") + Literal(args[i]);
  return list;
}

// The script's own object "KestoAuto": Out prints a value, Keep keeps it for the command.
class HostObject : public DispatchObject {
public:
  // The stream is held by reference and has to outlive this object.
  explicit HostObject(std::ostream& out) : m_out(out) {}
  Variant Out(const DispatchArgs& args) {
    // The argument may be a reference to a script variable, so it is resolved to the value behind
    // it before printing.
    Print(FollowReferences(args[0]).Dereferenced());
    return {};
  }
  Variant Keep(const DispatchArgs& args) {
    // A later call replaces the earlier value, and without a call `kept` stays empty. RunStatement
    // hands it on once the script has ended.
    kept = FollowReferences(args[0]).Dereferenced();
    return {};
  }
  // Ends the script with the text as its error.
  Variant Fail(const DispatchArgs& args) {
    Variant text;
    const Variant given = FollowReferences(args[0]).Dereferenced();
    // The exception leaves the script as a run-time error, and RunCode prints its text. A value
    // that cannot be converted to text is reported as "failed".
    throw DispatchException(0xF200, SUCCEEDED(VariantChangeType(text, given, 0, VT_BSTR)) ? text.Str() : "failed");
  }
  void Print(const Variant& value) {
    // Arrays are printed one element to a line, through a flat index over all their dimensions; an
    // element that is itself an array is unfolded by the recursion.
    if (const SafeArray* array = value.ArrayValue()) {
      for (size_t i = 0; i < array->TotalElements(); ++i) {
        Variant element;
        if (SUCCEEDED(array->GetAt(i, element))) Print(element);
      }
      return;
    }
    // An empty value prints no line at all, so calling a member that has no answer leaves the
    // output empty.
    if (value.Type() == VT_EMPTY) return;
    Variant text;
    // VARIANT_ALPHABOOL makes Booleans come out as words instead of -1 and 0. Values without a
    // text form, objects among them, get a placeholder, so that a line still appears.
    if (SUCCEEDED(VariantChangeType(text, value, VARIANT_ALPHABOOL, VT_BSTR))) m_out << text.Str() << "\n";
    else m_out << (value.Type() == VT_DISPATCH ? "[object]" : "[value]") << "\n";
    // Flushed at once because the watchdog may end the process with std::_Exit, which does not
    // flush streams.
    m_out.flush();
  }
  Variant kept;

protected:
  const DispatchTable& Table() const override {
    // Built at the first use and shared by later instances. The generated scripts spell these
    // names out, as in KestoAuto.Out, so renaming a member here means changing those strings too.
    static const DispatchTable table = MemberList<HostObject>()
                                           .Method("Out", {VT_VARIANT}, VT_EMPTY, &HostObject::Out)
                                           .Method("Keep", {VT_VARIANT}, VT_EMPTY, &HostObject::Keep)
                                           .Method("Fail", {VT_VARIANT}, VT_EMPTY, &HostObject::Fail)
                                           .Build();
    return table;
  }

private:
  std::ostream& m_out;
};

// Members are destroyed in reverse order, so the root object is released before this session lets
// go of the client it came from.
struct Session {
  std::shared_ptr<AutomationClient> client;
  DispatchPtr root;
};

// Connects and takes a root object; the exit code of a failure.
int Open(const std::string& path, Session& session, std::ostream& err, bool quiet = false) {
  AutomationClient::ConnectFault fault = AutomationClient::ConnectFault::None;
  std::string error;
  session.client = AutomationClient::Connect(path, &fault, &error);
  if (!session.client) {
    if (!quiet) err << "kesto-auto: cannot connect to " << error << "\n";
    // A refused connection has its own exit code, so that a caller can tell a program that is not
    // running from other failures.
    return fault == AutomationClient::ConnectFault::Refused ? kExitRefused : kExitFailed;
  }
  // Something accepted the connection but gave no answer to the greeting. For the caller this
  // counts the same as a refusal.
  if (session.client->Hello() == 0) {
    if (!quiet) err << "kesto-auto: the program does not answer at " << path << "\n";
    return kExitRefused;
  }
  // Starts as a failure, so the message below has a meaningful code even if CreateRoot leaves it
  // untouched.
  HRESULT hr = E_FAIL;
  session.root = session.client->CreateRoot(&hr);
  if (!session.root) {
    // std::hex stays set on a stream, so std::dec has to restore it for whatever the caller prints
    // next.
    if (!quiet) err << "kesto-auto: the program gave no root object (0x" << std::hex << uint32_t(hr) << std::dec << ")\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

// Runs script code with Kesto and KestoAuto bound; the exit code. An error names what was asked:
// `asked` (the command as given) for the code kesto-auto writes itself, or the user's script file with
// the line at fault.
struct Asked {
  std::string what;        // "read 123", or the script file's name
  bool userScript = false;  // the lines are the user's own
};

int RunCode(Session& session, HostObject& host, const std::string& code, const Asked& asked, std::ostream& out,
            std::ostream& err) {
  vbs::ScriptEngine engine;
  engine.SetLanguage("VBScript");
  vbs::ScriptEngine::UiCallbacks ui;
  // A message box of the script becomes a line of output. Nobody is there to press a button, so it
  // is answered with 1, the OK button, and the script goes on.
  ui.messageBox = [&out](const std::string& prompt, int, const std::string&) {
    out << prompt << "\n";
    out.flush();
    return 1;
  };
  engine.SetUiCallbacks(ui);
  // Both names have to be known before AddCode, since the code refers to them as it runs. The host
  // is passed as a plain pointer; RunStatement holds it until after the engine is gone.
  engine.AddObject("Kesto", session.root.Get(), false);
  engine.AddObject("KestoAuto", &host, false);
  const HRESULT hr = engine.AddCode(code);
  // A script error may show in the result or in LastError, so either one counts as failure.
  if (FAILED(hr) || engine.LastError().number != 0) {
    const auto& error = engine.LastError();
    err << "kesto-auto: " << asked.what;
    // Line numbers are given for the user's own file alone; in generated code they would point at
    // text the user has not seen.
    if (asked.userScript && error.line > 0) err << " line " << error.line;
    err << ": " << (error.description.empty() ? "script error" : error.description) << " (0x" << std::hex
        << uint32_t(vbs::ScriptEngine::ResultOf(error.number)) << std::dec << ")\n";
    // A lost connection also surfaces as a script error. Checking the client separates the two: 3
    // while it is still open, 4 when it has gone.
    return session.client->IsOpen() ? kExitScriptError : kExitFailed;
  }
  return kExitSuccess;
}

int RunStatement(const std::string& path, const std::string& code, const Asked& asked, std::ostream& out,
                 std::ostream& err, Variant* kept = nullptr) {
  Session session;
  if (int fault = Open(path, session, err); fault != kExitSuccess) return fault;
  // `hold` owns the host object, so nothing here deletes it. Being declared after the session, it
  // is let go before the connection is.
  auto* host = new HostObject(out);
  DispatchPtr hold = DispatchPtr::Attach(host);
  const int result = RunCode(session, *host, code, asked, out, err);
  // Copied even after a failed script, so callers have to look at the exit code before they use
  // the value.
  if (kept) *kept = host->kept;
  return result;
}

// The path is pasted into the script unquoted, which is what lets FrameBuffer(1).Name work with
// its index and dot. It has to start with a letter, and a line break would cut the statement in
// two.
bool IsMemberPath(const std::string& path) {
  return !path.empty() && path.find('\n') == std::string::npos && std::isalpha(static_cast<unsigned char>(path[0]));
}

int WaitReady(const std::string& path, double seconds, std::ostream& out, std::ostream& err) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Holds the outcome of the latest attempt, which becomes the exit code when time runs out:
  // refused while nothing answers, failed when the program answers but has not finished starting.
  int last = kExitRefused;
  for (;;) {
    // A new session for each round, because the program may have come up, or restarted, since the
    // last one.
    Session session;
    last = Open(path, session, err, true);
    if (last == kExitSuccess) {
      Variant status;
      // A root object alone is not enough: the program hands one out while it is still starting,
      // and a StartUpStatus of 3 is what counts as ready here.
      if (SUCCEEDED(InvokeByName(session.root.Get(), "StartUpStatus", DISPATCH_PROPERTYGET, {}, &status)) &&
          status.IntValue() == 3) {
        out << "ready\n";
        return kExitSuccess;
      }
      last = kExitFailed;
    }
    // Tested after the attempt, so even a time of 0 gives the program one try. The poll without
    // descriptors that follows is just a pause of 100 ms.
    if (std::chrono::steady_clock::now() >= end) break;
    ::poll(nullptr, 0, 100);
  }
  err << "kesto-auto: the program was not ready at " << path << " in time\n";
  return last;
}

int Events(const std::string& path, double seconds, std::optional<int32_t> until, std::ostream& out,
           std::ostream& err) {
  Session session;
  if (int fault = Open(path, session, err); fault != kExitSuccess) return fault;
  if (FAILED(session.client->Advise())) {
    err << "kesto-auto: the program refused the events\n";
    return kExitFailed;
  }
  // Printed once the subscription stands, so a calling script can wait for this line before it
  // triggers the event it wants to see.
  out << "advised\n";
  out.flush();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // -1 waits without limit and stays in force when `seconds` is 0 or negative.
    int wait = -1;
    if (seconds > 0) {
      // The remaining time is worked out anew for each event; a steady stream of them would
      // otherwise push the end back again and again.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait = int(left.count());
    }
    std::optional<remote::RemoteEvent> event = session.client->NextEvent(wait);
    // No event means either a closed connection, which is a failure, or that the time is up, which
    // is judged after the loop.
    if (!event) {
      if (!session.client->IsOpen()) {
        err << "kesto-auto: the program closed the connection\n";
        return kExitFailed;
      }
      break;
    }
    out << event->method;
    for (const Variant& arg : event->args) {
      Variant text;
      // A value without a text form prints as ?, which keeps the arguments after it in their
      // places.
      out << " " << (SUCCEEDED(VariantChangeType(text, arg, VARIANT_ALPHABOOL, VT_BSTR)) ? text.Str() : "?");
    }
    out << "\n";
    out.flush();
    // Status texts are printed like events but cannot end the wait, even if their first argument
    // happens to equal the number.
    if (until && event->method != "Status" && !event->args.empty() && event->args[0].IntValue() == *until)
      return kExitSuccess;
  }
  // Running out of time is a failure when a certain event was awaited, and the normal end of a
  // plain listing.
  if (until) {
    err << "kesto-auto: event " << *until << " did not come in time\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

// A template field (by name, or by template id) takes the text; a scene without one takes it into its
// text window of that name or number, as a controller's U command does.
std::string FieldScript(const std::string& field, const std::string& text) {
  const bool number = IsInteger(field);
  // A number stays bare and a name is quoted, so Template receives a number for an id and a text
  // for a name.
  const std::string key = number ? field : Quoted(field);
  std::string script =
      "Set s = Kesto.FrameBufferScene(Kesto.ActiveFrameBuffer)\n"
      "If s Is Nothing Then KestoAuto.Fail \"The current channel has no scene\"\n"
      "Set f = s.Template(" + key + ")\n"
      "If Not f Is Nothing Then\n"
      "  f.Text.Text = " + Quoted(text) + "\n"
      "Else\n";
  // The controller's command separates its parts with backslashes: such a text has no other road.
  const bool plain = text.find('\\') == std::string::npos && field.find('\\') == std::string::npos;
  if (plain) {
    // U with a field number, or U of the current scene's named text field (kind T).
    const std::string command = (number ? "U\\*\\" : "U\\@\\0T\\") + field + "\\" + text + "\\\\";
    script += "  r = Kesto.ZltCommand(" + Quoted(command) + ")\n"
              "  If r > 0 Then KestoAuto.Fail \"The scene has no field \" & " + Quoted(field) + "\n";
  } else {
    // With a backslash in the field or the text, a missing template field ends in an error instead
    // of a command that would be split in the wrong places.
    script += "  KestoAuto.Fail \"The scene has no template field \" & " + Quoted(field) + "\n";
  }
  // Closes the If opened at the top of the script; both ways through the code above leave it open.
  return script + "End If\n";
}

// Ends the process when the command has not finished in time: a program that does not answer must
// not hold the caller's shell.
class Watchdog {
public:
  Watchdog(double seconds, std::ostream& err) {
    // Zero or less means no limit: no thread is started, and the destructor finds nothing to join.
    if (seconds <= 0) return;
    m_thread = std::thread([this, seconds, &err] {
      std::unique_lock lock(m_lock);
      // The predicate covers a spurious wake-up as well as a command that finishes before this
      // thread starts to wait.
      if (m_done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_finished; })) return;
      err << "kesto-auto: no answer from the program within " << seconds << " s\n";
      // std::_Exit skips destructors and leaves buffers unwritten, so the message has to be
      // flushed first. An orderly exit is no option, as the main thread may be stuck in a call to
      // the program.
      err.flush();
      std::_Exit(kExitFailed);
    });
  }
  ~Watchdog() {
    if (!m_thread.joinable()) return;
    {
      // The flag is set under the lock; otherwise the thread could test it, miss the notification
      // and sleep through to its time-out.
      std::lock_guard lock(m_lock);
      m_finished = true;
    }
    m_done.notify_all();
    // The thread uses the members of this object, and destroying a std::thread that is still
    // joinable would terminate the process.
    m_thread.join();
  }

private:
  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

}  // namespace

int RunKestoAuto(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  std::string socket = remote::DefaultSocketPath();
  // Below 0 means not given, which leaves an explicit 0 free to mean no limit.
  double timeout = -1;
  std::vector<std::string> args;
  std::optional<int32_t> until;
  // Options may stand before or after the command. They are taken out here, so `args` holds the
  // command and its own arguments, and their number can be checked below.
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    if ((a == "--socket" || a == "--timeout" || a == "--until") && i + 1 < given.size()) {
      const std::string& value = given[++i];
      if (a == "--socket") socket = value;
      else if (a == "--until" && IsInteger(value)) until = std::stoi(value);
      else if (a == "--timeout") {
        try {
          size_t used = 0;
          timeout = std::stod(value, &used);
          // std::stod stops at the first character it cannot use: "10s" gives 10 with two of three
          // characters used. Throwing here sends such a value to the same message as one that is
          // no number at all.
          if (used != value.size()) throw std::invalid_argument(value);
        } catch (const std::exception&) {
          err << "kesto-auto: --timeout: \"" << value << "\" is no number of seconds\n";
          return kExitUsage;
        }
      } else {
        err << "kesto-auto: --until: \"" << value << "\" is no event number\n";
        return kExitUsage;
      }
    } else if (a == "--help" || a == "-h") {
      out << kUsage;
      return kExitSuccess;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) {
    // Without a command the help goes to the error output with exit code 1; asked for with --help,
    // it is ordinary output and a success.
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  // A request that cannot be what was meant says which word is wrong (the whole text is in --help).
  auto refuse = [&err](const std::string& why) {
    err << "kesto-auto: " << why << "\n(kesto-auto --help lists the commands)\n";
    return int(kExitUsage);
  };
  auto words = [&args] {
    std::string asked;
    // Joins the words without the options, so an error message starts with the command, for
    // instance "read 123".
    for (const std::string& a : args) asked += (asked.empty() ? "" : " ") + a;
    return Asked{asked, false};
  };
  // wait-ready and events bound their own waits; every other request gets the time-out.
  const bool ownWait = command == "wait-ready" || command == "events";
  const double bound = timeout < 0 ? kDefaultTimeout : timeout;  // 0: no limit
  // The five extra seconds let wait-ready and events reach their own limit and report it before
  // the process is ended. The object lives until this function returns, so it covers the whole
  // command.
  Watchdog watchdog(ownWait ? (timeout > 0 ? timeout + 5 : -1) : bound, err);

  if (command == "run") {
    if (args.size() != 2) return refuse("run takes one script file, as in: kesto-auto run show.vbs");
    // Binary mode hands the script to the engine byte for byte, line ends included.
    std::ifstream file(args[1], std::ios::binary);
    if (!file) {
      err << "kesto-auto: cannot read " << args[1] << "\n";
      return kExitUsage;
    }
    std::stringstream code;
    code << file.rdbuf();
    return RunStatement(socket, code.str(), Asked{args[1], true}, out, err);
  }
  if (command == "get" || command == "call") {
    if (args.size() < 2) return refuse(command + " needs a member, as in: kesto-auto " + command + " FrameBuffer(1).Name");
    if (!IsMemberPath(args[1])) return refuse(command + ": \"" + args[1] + "\" is no member name");
    const std::string list = Arguments(args, 2);
    // The words call Show 7 ada become KestoAuto.Out Kesto.Show(7, "ada"). The commands get and
    // call build the same code and differ in their messages alone.
    std::string expression = "Kesto." + args[1];
    if (!list.empty()) expression += "(" + list + ")";
    return RunStatement(socket, "KestoAuto.Out " + expression + "\n", words(), out, err);
  }
  if (command == "set") {
    if (args.size() != 3) return refuse("set takes a member and a value, as in: kesto-auto set Message 12");
    if (!IsMemberPath(args[1])) return refuse("set: \"" + args[1] + "\" is no member name");
    // The words set Message 12 become Kesto.Message = 12.
    return RunStatement(socket, "Kesto." + args[1] + " = " + Literal(args[2]) + "\n", words(), out, err);
  }
  if (command == "read") {
    if (args.size() != 2) return refuse("read takes one message number, as in: kesto-auto read 1");
    if (!IsInteger(args[1])) return refuse("read: \"" + args[1] + "\" is no message number");
    return RunStatement(socket, "Kesto.Read " + args[1] + "\n", words(), out, err);
  }
  if (command == "take") {
    if (args.size() > 2) return refuse("take takes at most one channel number, as in: kesto-auto take 1");
    if (args.size() == 2 && !IsInteger(args[1])) return refuse("take: \"" + args[1] + "\" is no channel number");
    // Either a number or a piece of script: without a channel, the script itself asks the program
    // for the active one.
    const std::string channel = args.size() == 2 ? args[1] : "Kesto.ActiveFrameBuffer";
    Variant played;
    const int result = RunStatement(socket,
                                    "Set fb = Kesto.FrameBuffer(" + channel + ")\n"
                                    "If fb Is Nothing Then KestoAuto.Fail \"There is no channel \" & " + channel + "\n"
                                    "KestoAuto.Keep fb.Play(0)\n",
                                    words(), out, err, &played);
    // Play can report failure through its result without raising an error. The script then ends
    // well, and the 0 it kept is what reveals that nothing was played.
    if (result == kExitSuccess && played.IntValue() == 0) {
      err << "kesto-auto: " << words().what << ": the channel did not play\n";
      return kExitScriptError;
    }
    return result;
  }
  if (command == "erase") {
    if (args.size() > 2) return refuse("erase takes at most one kind, as in: kesto-auto erase EraseOutput1");
    int kind = 3;  // EraseAllOutput
    if (args.size() == 2) {
      if (IsInteger(args[1])) {
        kind = std::stoi(args[1]);
      } else {
        // Names match whatever their case, and the place in the list is the number of the kind:
        // eraseoutput1 is found at place 5.
        const auto* found = std::find_if(std::begin(kEraseKinds), std::end(kEraseKinds),
                                         [&](const char* name) { return Lower(name) == Lower(args[1]); });
        if (found == std::end(kEraseKinds)) {
          std::string kinds;
          for (const char* name : kEraseKinds) kinds += std::string(kinds.empty() ? "" : " ") + name;
          return refuse("erase: \"" + args[1] + "\" is no erase kind (" + kinds + ", or a number)");
        }
        kind = int(found - std::begin(kEraseKinds));
      }
    }
    // The numbered outputs must exist: the member passes over a channel that is not there.
    std::string script;
    // Kinds 5 to 8 are EraseOutput1 to EraseOutput4, so subtracting 4 gives the channel: kind 7
    // checks channel 3. The test works on the number, so it applies however the kind was given.
    if (kind >= 5 && kind <= 8)
      script = "If Kesto.FrameBuffer(" + std::to_string(kind - 4) + ") Is Nothing Then KestoAuto.Fail \"There is no channel " +
               std::to_string(kind - 4) + "\"\n";
    // Erase is a member of a scene, so the current channel needs one even if the graphics to erase
    // are on another output.
    script += "Set s = Kesto.FrameBufferScene(Kesto.ActiveFrameBuffer)\n"
              "If s Is Nothing Then KestoAuto.Fail \"The current channel has no scene\"\n"
              "s.Erase " + std::to_string(kind) + "\n";
    return RunStatement(socket, script, words(), out, err);
  }
  if (command == "field") {
    if (args.size() != 3) return refuse("field takes a field and its text, as in: kesto-auto field Name \"Ada Lovelace\"");
    if (args[1].empty()) return refuse("field: the field's name or number is empty");
    return RunStatement(socket, FieldScript(args[1], args[2]), words(), out, err);
  }
  if (command == "wait-ready") {
    // The list is known not to be empty at this point, so a size other than 1 means that args[1]
    // exists and can be quoted.
    if (args.size() != 1) return refuse("wait-ready takes no arguments (\"" + args[1] + "\")");
    return WaitReady(socket, timeout > 0 ? timeout : 30, out, err);
  }
  if (command == "events") {
    if (args.size() != 1) return refuse("events takes no arguments but --until N (\"" + args[1] + "\")");
    // Gets the time-out as given instead of `bound`, whose default of 10 seconds would cut the
    // listing short.
    return Events(socket, timeout, until, out, err);
  }
  return refuse("\"" + command + "\" is no command");
}

}  // namespace kesto::tools
