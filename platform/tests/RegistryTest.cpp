/*
 * Exercises a registry kept in text files, from key handles and typed values to the export and
 * import of regedit text. The fixture points the store at a fresh temporary folder, where
 * HKEY_CURRENT_USER is kept in HKCU.reg and HKEY_LOCAL_MACHINE in HKLM.reg. That folder is state
 * of the whole process, so it is set before the first key call and reset after the handles are
 * closed. Tests change keys through handles or imported text, then check them through handles,
 * exported text or the hive files. Reload forces the next use to read from disk, which shows that
 * a change was really written.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kesto;

namespace {

constexpr LONG kOk = ERROR_SUCCESS;
constexpr LONG kNotFound = ERROR_FILE_NOT_FOUND;

// Binary mode leaves line ends as they are, so the result can be compared byte for byte with
// exported text. A file that cannot be opened gives an empty string, so a search that expects no
// match needs a separate check that the file exists.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies by the length of the view, so NULs inside a std::string are kept. A bare literal ends at
// its first NUL.
std::vector<BYTE> Bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kesto-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    Registry::SetFolder(m_dir);
  }
  // Handles are closed while the store still points at the test folder. The empty folder then
  // removes the override, and the files go last.
  void TearDown() override {
    for (HKEY key : m_open) RegCloseKey(key);
    Registry::SetFolder({});
    fs::remove_all(m_dir);
  }

  // Opens the key if it exists and creates it otherwise. The handle belongs to m_open and is
  // closed in TearDown, so a test that closes it earlier must also take it off the list.
  HKEY Create(HKEY parent, std::string_view path) {
    HKEY key = nullptr;
    // An ASSERT cannot be used here, because it returns without a value and so needs a void
    // function.
    EXPECT_EQ(RegCreateKeyEx(parent, path, &key), kOk) << path;
    m_open.push_back(key);
    return key;
  }

  // Reads both hives afresh from their files, as a new process would.
  void Reload() {
    // The folder is looked up at each use, so the two queries are what makes both hives load from
    // the other folder. Without them the switch there and back could pass unnoticed and the old
    // contents stay in memory.
    Registry::SetFolder(m_dir / "elsewhere");
    DWORD ignored = 0;
    RegQueryInfoKey(HKEY_CURRENT_USER, &ignored, nullptr);
    RegQueryInfoKey(HKEY_LOCAL_MACHINE, &ignored, nullptr);
    Registry::SetFolder(m_dir);
  }

  // An empty path exports the parent key itself with everything below it.
  std::string Export(HKEY parent, std::string_view path) {
    std::string text;
    EXPECT_EQ(Registry::Export(parent, path, &text), kOk);
    return text;
  }

  fs::path m_dir;
  std::vector<HKEY> m_open;
};

TEST_F(RegistryTest, KeysAndTypedValuesIgnoreCaseAndReportMissingAndWrongType) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &key, &disposition), kOk);
  m_open.push_back(key);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegSetDword(key, "ENABLE LOGGING", 1), kOk);
  EXPECT_EQ(RegSetString(key, "Messages", "C:\\Kesto\\Messages"), kOk);
  const BYTE blob[] = {0, 1, 2, 0xFF};
  EXPECT_EQ(RegSetBinary(key, "Keyboard", blob), kOk);
  EXPECT_EQ(RegSetDword(key, "enable logging", 7), kOk);  // same value, other case

  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\velmar\\KESTO\\preference", &again, &disposition), kOk);
  m_open.push_back(again);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  DWORD d = 0;
  EXPECT_EQ(RegGetDword(again, "Enable Logging", &d), kOk);
  EXPECT_EQ(d, 7u);
  std::string s;
  EXPECT_EQ(RegGetString(again, "MESSAGES", &s), kOk);
  EXPECT_EQ(s, "C:\\Kesto\\Messages");
  std::vector<BYTE> b;
  // The name was stored as Keyboard; lookups ignore case for values just as for keys.
  EXPECT_EQ(RegGetBinary(again, "keyboard", &b), kOk);
  EXPECT_EQ(b, std::vector<BYTE>(std::begin(blob), std::end(blob)));

  d = 99;
  EXPECT_EQ(RegGetDword(again, "Missing", &d), kNotFound);
  EXPECT_EQ(RegGetDword(again, "Messages", &d), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(d, 99u) << "a failed query leaves the output alone";
  EXPECT_EQ(RegGetString(again, "Keyboard", &s), ERROR_UNSUPPORTED_TYPE);

  // The raw query: size first, then a buffer too small, then one that fits.
  DWORD type = 0, size = 0;
  // A null buffer asks only for the type and size.
  EXPECT_EQ(RegQueryValueEx(again, "Messages", &type, nullptr, &size), kOk);
  EXPECT_EQ(type, REG_SZ);
  // C:\Kesto\Messages has 17 characters, and the NUL makes 18.
  EXPECT_EQ(size, 18u) << "with the terminating NUL";
  BYTE small[4];
  // The size is both input and output: it must hold the buffer's capacity before each call and is
  // overwritten with the length of the data.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(again, "Messages", nullptr, small, &size), ERROR_MORE_DATA);
  // On ERROR_MORE_DATA the size tells how much is needed, so a caller can allocate 18 bytes and
  // ask again.
  EXPECT_EQ(size, 18u);
  BYTE buffer[32];
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(again, "Messages", nullptr, buffer, &size), kOk);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "C:\\Kesto\\Messages");

  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Nothing", &missing), kNotFound);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Velmar\\Kesto", &missing), kNotFound) << "hives are apart";
  // An invented handle value has to give an error, so a handle must be looked up and not simply
  // followed as a pointer.
  EXPECT_EQ(RegSetDword(reinterpret_cast<HKEY>(uintptr_t(0x1234567)), "x", 1), LONG(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInOrderSet) {
  HKEY root = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto");
  // Create put the handle in m_open, so it is taken off again after closing; otherwise TearDown
  // would close it a second time.
  for (const char* name : {"Settings", "keyboard", "Preference", "CutEffects"}) RegCloseKey(Create(root, name)), m_open.pop_back();
  for (const char* name : {"Zeta", "alpha", "Mid"}) RegSetDword(root, name, 1);

  std::vector<std::string> keys;
  std::string name;
  for (DWORD i = 0; RegEnumKeyEx(root, i, &name) == kOk; ++i) keys.push_back(name);
  // Subkeys are sorted without regard to case. In plain byte order the lower-case keyboard would
  // come last.
  EXPECT_EQ(keys, (std::vector<std::string>{"CutEffects", "keyboard", "Preference", "Settings"}));
  // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(RegEnumKeyEx(root, 4, &name), ERROR_NO_MORE_ITEMS);

  std::vector<std::string> values;
  DWORD type = 0;
  for (DWORD i = 0; RegEnumValue(root, i, &name, &type) == kOk; ++i) values.push_back(name);
  // Values are not sorted: they keep the order in which they were first set.
  EXPECT_EQ(values, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));

  DWORD subKeys = 0, valueCount = 0;
  EXPECT_EQ(RegQueryInfoKey(root, &subKeys, &valueCount), kOk);
  EXPECT_EQ(subKeys, 4u);
  EXPECT_EQ(valueCount, 3u);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
  HKEY root = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto");
  // Creates the missing Palettes on the way to Page1, which gives Palettes the subkey that makes
  // RegDeleteKey refuse it below.
  HKEY palettes = Create(root, "Palettes\\Page1");
  RegSetDword(palettes, "Colour", 5);
  RegSetDword(root, "Kept", 1);

  EXPECT_EQ(RegDeleteValue(palettes, "colour"), kOk);
  EXPECT_EQ(RegDeleteValue(palettes, "Colour"), kNotFound);
  EXPECT_EQ(RegDeleteKey(root, "Palettes"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteTree(root, "PALETTES"), kOk);
  EXPECT_EQ(RegDeleteTree(root, "Palettes"), kNotFound);
  // The handle names Palettes\Page1, which went with the tree. The call reports a deleted key,
  // unlike the invalid handle error for a handle that was never given out.
  EXPECT_EQ(RegSetDword(palettes, "Colour", 1), ERROR_KEY_DELETED) << "a handle does not revive its key";
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyEx(palettes, "Below", &child), ERROR_KEY_DELETED);

  HKEY single = Create(root, "Single");
  EXPECT_EQ(RegDeleteKey(root, "single"), kOk);
  // Both outputs may be null, which leaves just the check of the handle.
  EXPECT_EQ(RegQueryInfoKey(single, nullptr, nullptr), ERROR_KEY_DELETED);

  // No subkey named: the key is emptied but stays.
  Create(root, "A\\B");
  EXPECT_EQ(RegDeleteTree(root, ""), kOk);
  // Both counts start at 9, so the zeros below must come from the call. The value Kept has to be
  // gone too, not only the subkeys.
  DWORD subKeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKey(root, &subKeys, &values), kOk);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a hive is never deleted";
}

TEST_F(RegistryTest, EveryChangeIsOnDiskAndEveryByteSurvivesReading) {
  // One key in each hive, so that both files have to be written.
  HKEY user = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings");
  HKEY machine = Create(HKEY_LOCAL_MACHINE, "Software\\Velmar\\Kesto");
  // The length counts 10 bytes up to and including the NUL and 9 after it. Without it the string
  // would end at the NUL. The newline is there because it would split a quoted value in a file
  // read line by line.
  const std::string awkward("two\nlines\0and a NUL", 19);
  ASSERT_EQ(RegSetValueEx(user, "Awkward", REG_SZ, reinterpret_cast<const BYTE*>(awkward.data()), DWORD(awkward.size())), kOk);
  // Stored as a string of two bytes without a terminator; reading it back must not add one.
  const BYTE unterminated[] = {'a', 'b'};
  ASSERT_EQ(RegSetValueEx(user, "NoNul", REG_SZ, unterminated, 2), kOk);
  // Seven bytes are the six characters of %HOME% and the NUL.
  ASSERT_EQ(RegSetValueEx(user, "Expand", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%HOME%"), 7), kOk);
  // The empty name is the default value of the key, written as @ in the exported text.
  ASSERT_EQ(RegSetString(user, "", "default"), kOk);
  ASSERT_EQ(RegSetString(machine, "Playout Password", "salt$hash"), kOk);
  std::vector<BYTE> big(300);
  // The cast keeps the low byte, so i = 37 gives 259 and is stored as 3. As 7 is odd, the first
  // 256 entries take every byte value once.
  for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 7);
  ASSERT_EQ(RegSetBinary(user, "Big", big), kOk);

  EXPECT_TRUE(fs::exists(m_dir / "HKCU.reg"));
  EXPECT_TRUE(fs::exists(m_dir / "HKLM.reg"));
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "temporary file left: " << entry.path();
  }
  // Settings was created only under the current user, so finding it here would mean that the hives
  // are mixed.
  EXPECT_EQ(ReadText(m_dir / "HKLM.reg").find("Settings"), std::string::npos);

  // This export is taken from the store as written and the next one after reading the file, so a
  // difference is something lost or changed on disk.
  std::string before = Export(HKEY_CURRENT_USER, "");
  Reload();
  EXPECT_EQ(Export(HKEY_CURRENT_USER, ""), before);

  std::vector<BYTE> data;
  DWORD type = 0;
  // Name and data are fetched by two calls with the same index, which match because nothing
  // changes the key in between. The handle is from before Reload and has to find its key in the
  // newly read hive.
  for (DWORD i = 0; RegEnumValue(user, i, nullptr, &type, &data) == kOk; ++i) {
    std::string name;
    RegEnumValue(user, i, &name);
    if (name == "Awkward") {
      EXPECT_EQ(data, Bytes(awkward));
    } else if (name == "NoNul") {
      EXPECT_EQ(data, Bytes("ab"));
    } else if (name == "Expand") {
      EXPECT_EQ(type, REG_EXPAND_SZ);
    } else if (name == "Big") {
      EXPECT_EQ(data, big);
    }
  }
  std::string s;
  EXPECT_EQ(RegGetString(user, "", &s), kOk);
  EXPECT_EQ(s, "default");
  EXPECT_EQ(RegGetString(machine, "playout password", &s), kOk);
  EXPECT_EQ(s, "salt$hash");
}

TEST_F(RegistryTest, UnreadableHiveIsKeptAsideAndTheStoreStartsEmpty) {
  {
    std::ofstream out(m_dir / "HKCU.reg");
    out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"Broken\"=dword:xyz\n";
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", &key), kNotFound);
  EXPECT_TRUE(fs::exists(m_dir / "HKCU.reg.bad"));
  EXPECT_NE(Registry::LastFileError().find("line 4"), std::string::npos) << Registry::LastFileError();
}

// Puts an environment variable back as it was.
class EnvGuard {
public:
  explicit EnvGuard(const char* name) : m_name(name) {
    // The value is copied at once, because a later setenv may invalidate the pointer from getenv.
    if (const char* value = std::getenv(name)) m_value = value;
  }
  ~EnvGuard() {
    // A variable that was not set is removed again, which is different from setting it to an empty
    // string.
    if (m_value) {
      setenv(m_name, m_value->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

private:
  // Only the pointer is kept, so the name must live as long as the guard, as a string literal
  // does.
  const char* m_name;
  std::optional<std::string> m_value;
};

TEST_F(RegistryTest, FolderComesFromTheEnvironmentAtEachUse) {
  EnvGuard configDir("KESTO_CONFIG_DIR"), xdg("XDG_CONFIG_HOME");
  // Drops the folder set by the fixture, so that the environment decides.
  Registry::SetFolder({});
  fs::path first = m_dir / "first", second = m_dir / "second";
  setenv("KESTO_CONFIG_DIR", first.c_str(), 1);
  EXPECT_EQ(Registry::Folder(), first);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "Where", 1), kOk);
  setenv("KESTO_CONFIG_DIR", second.c_str(), 1);
  DWORD d = 0;
  // Changing the variable is enough to change the store: the value written in the first folder is
  // not seen in the second. After the switch back it is still 1, not the 2 written in between.
  EXPECT_EQ(RegGetDword(HKEY_CURRENT_USER, "Where", &d), kNotFound);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "Where", 2), kOk);
  setenv("KESTO_CONFIG_DIR", first.c_str(), 1);
  EXPECT_EQ(RegGetDword(HKEY_CURRENT_USER, "Where", &d), kOk);
  EXPECT_EQ(d, 1u);
  EXPECT_TRUE(fs::exists(first / "HKCU.reg"));
  EXPECT_TRUE(fs::exists(second / "HKCU.reg"));

  unsetenv("KESTO_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
  // XDG_CONFIG_HOME is a base folder to which Velmar/Kesto is added, while KESTO_CONFIG_DIR is
  // used as it stands.
  EXPECT_EQ(Registry::Folder(), m_dir / "Velmar" / "Kesto");
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Threads");
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop goes on changing t while the
    // threads run.
    threads.emplace_back([t] {
      HKEY mine = nullptr;
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Threads\\T" + std::to_string(t), &mine);
      for (int i = 0; i < kEach; ++i) {
        // The number tells thread and step apart: thread 7 at step 9 writes 7009, which is checked
        // at the end.
        RegSetDword(mine, "V" + std::to_string(i), DWORD(t * 1000 + i));
        HKEY shared = nullptr;
        // The shared key is opened and closed in each step, so the threads compete for handles as
        // well as for one key.
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Threads", &shared);
        RegSetDword(shared, "T" + std::to_string(t) + "_" + std::to_string(i), 1);
        RegCloseKey(shared);
      }
      RegCloseKey(mine);
    });
  }
  for (auto& thread : threads) thread.join();
  // Counting after a reload shows that the writes reached the file and not just memory: 8 subkeys
  // and 8 times 10 values.
  Reload();
  DWORD subKeys = 0, values = 0;
  EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &values), kOk);
  EXPECT_EQ(subKeys, DWORD(kThreads));
  EXPECT_EQ(values, DWORD(kThreads * kEach));
  HKEY last = Create(key, "T7");
  DWORD d = 0;
  EXPECT_EQ(RegGetDword(last, "V9", &d), kOk);
  EXPECT_EQ(d, 7009u);
}

TEST_F(RegistryTest, ExportWritesRegeditText) {
  HKEY root = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects");
  RegSetString(root, "", "default");
  RegSetString(root, "Path \"quoted\"", "C:\\Kesto\\Effects\\");
  RegSetDword(root, "Count", 42);
  // Thirty bytes are enough to wrap the line. The first 22 follow the name, which makes 78
  // characters with the closing backslash, and the other 8 go on the next line with an indent of
  // two spaces.
  std::vector<BYTE> bytes(30);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i);
  RegSetBinary(root, "Blob", bytes);
  RegSetBinary(root, "Empty", {});
  RegSetValueEx(root, "Expand", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%A%"), 4);
  HKEY fb = Create(root, "FB1");
  // The largest value shows that a dword is written unsigned, as eight hexadecimal digits.
  RegSetDword(fb, "Type", 0xFFFFFFFF);
  // Created after FB1 but exported before it, since subkeys are written in name order.
  Create(root, "Another");

  // Quotes and backslashes are escaped with a backslash, lines end in CR LF and each section ends
  // with a blank line. Values stand in the order set. Expandable strings are written as hex(2)
  // with their NUL, so %A% becomes 25,41,25,00.
  const std::string expected =
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\CutEffects]\r\n"
      "@=\"default\"\r\n"
      "\"Path \\\"quoted\\\"\"=\"C:\\\\Kesto\\\\Effects\\\\\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      "  16,17,18,19,1a,1b,1c,1d\r\n"
      "\"Empty\"=hex:\r\n"
      "\"Expand\"=hex(2):25,41,25,00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\CutEffects\\Another]\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\CutEffects\\FB1]\r\n"
      "\"Type\"=dword:ffffffff\r\n"
      "\r\n";
  // The path is asked for in lower case, but the section names keep the spelling used at creation.
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "software\\velmar\\kesto\\cuteffects"), expected);

  // And back: the exported text rebuilds the same subtree.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects"), kOk);
  // Without a filter the import may touch any key.
  RegImportResult result = Registry::Import(expected);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(Export(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects"), expected);

  fs::path file = m_dir / "profile.reg";
  EXPECT_EQ(Registry::ExportToFile(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", file), kOk);
  EXPECT_EQ(ReadText(file), expected);
  EXPECT_EQ(Registry::ExportToFile(HKEY_CURRENT_USER, "Software\\Nothing", file), kNotFound);
}

struct ImportedValue {
  const char* line;
  DWORD type;
  // A std::string with an explicit length, because the data contains NULs. Strings are stored with
  // their terminator, so text takes 5 bytes.
  std::string data;
};

TEST_F(RegistryTest, ImportReadsEveryValueForm) {
  // A dword is stored with its low byte first, so 2a becomes 2a 00 00 00, and fewer than eight
  // digits are accepted. Spaces around the name and value are ignored, and a backslash at the end
  // of a hex line joins the next line to it.
  const ImportedValue cases[] = {
      {"\"Plain\"=\"text\"", REG_SZ, std::string("text\0", 5)},
      {"\"Back\\\\slash\"=\"C:\\\\Kesto\\\\\"", REG_SZ, std::string("C:\\Kesto\\\0", 10)},
      {"\"Q\"=\"say \\\"hi\\\"\"", REG_SZ, std::string("say \"hi\"\0", 9)},
      {"\"Empty\"=\"\"", REG_SZ, std::string("\0", 1)},
      {"  \"Spaced\"  =  \"x\"  ", REG_SZ, std::string("x\0", 2)},
      {"@=\"default\"", REG_SZ, std::string("default\0", 8)},
      {"\"D\"=dword:0000002a", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"\"Short\"=dword:2A", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"\"Max\"=DWORD:ffffffff", REG_DWORD, "\xff\xff\xff\xff"},
      {"\"H\"=hex:01,02,ff", REG_BINARY, "\x01\x02\xff"},
      {"\"None\"=hex:", REG_BINARY, ""},
      {"\"Wrapped\"=hex:01,02,\\\n  03,04", REG_BINARY, "\x01\x02\x03\x04"},
      {"\"CrLf\"=hex:0a,\\\r\n  0b\r", REG_BINARY, "\x0a\x0b"},
      {"\"X\"=hex(2):25,00", REG_EXPAND_SZ, std::string("%\0", 2)},
  };
  for (const ImportedValue& c : cases) {
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Import]\n" + std::string(c.line) + "\n";
    RegImportResult result = Registry::Import(text);
    ASSERT_TRUE(result.Ok()) << c.line << ": " << result.error;
    // The import has already made the key, so Create only opens it.
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Import");
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(RegEnumValue(key, 0, &name, &type, &data), kOk) << c.line;
    EXPECT_EQ(type, c.type) << c.line;
    EXPECT_EQ(data, Bytes(c.data)) << c.line;
    // Each round reads the value at index 0, so the key must be gone before the next import;
    // otherwise the new value would come after the old one.
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\Import");
  }
}

struct BadImport {
  const char* text;
  // Counted from 1, with blank and comment lines included.
  int line;
};

TEST_F(RegistryTest, BadImportNamesTheLineAndChangesNothing) {
  const BadImport cases[] = {
      {"", 1},
      {"REGEDIT5\n", 1},
      {"\n; a comment\nWindows Registry Editor\n", 3},
      {"REGEDIT4\n\"Early\"=\"value before a key\"\n", 2},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=\"fine\"\n[HKEY_CLASSES_ROOT\\x]\n", 4},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n[HKEY_CURRENT_USER\\\\x]\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok\n", 2},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=\"unterminated\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=\"x\" trailing\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=dword:123456789\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=dword:12g4\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=hex:01,,02\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=hex:100\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=hex(z):00\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\n\"A\"=hex:01,\\\n  zz\n", 4},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\" \"x\"\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=42\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ok]\nA=\"x\"\n", 3},
      {"REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\Ok]\n\"A\"=\"x\"\n", 3},
      {"REGEDIT4\n[-HKEY_CURRENT_USER]\n", 2},
  };
  // Most cases name this key, and several have valid lines before the bad one. An import applied
  // line by line would leave a second value here.
  HKEY existing = Create(HKEY_CURRENT_USER, "Software\\Ok");
  RegSetDword(existing, "Before", 1);
  const std::string hiveBefore = ReadText(m_dir / "HKCU.reg");
  for (const BadImport& c : cases) {
    RegImportResult result = Registry::Import(c.text);
    EXPECT_FALSE(result.Ok()) << c.text;
    EXPECT_EQ(result.status, ERROR_INVALID_DATA) << c.text;
    EXPECT_EQ(result.errorLine, c.line) << c.text << "\n" << result.error;
    // rfind with position 0 looks only at the start, so this checks that the message begins with
    // the line number.
    EXPECT_EQ(result.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << result.error;
  }
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKey(existing, nullptr, &values), kOk);
  EXPECT_EQ(values, 1u) << "the valid lines before an error are not applied";
  EXPECT_EQ(ReadText(m_dir / "HKCU.reg"), hiveBefore);
}

TEST_F(RegistryTest, ImportTouchesOnlyAllowedKeysAndReportsTheRest) {
  HKEY outside = Create(HKEY_CURRENT_USER, "Software\\Other");
  RegSetDword(outside, "Keep", 1);
  HKEY old = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Palettes\\Old");
  RegSetDword(old, "Gone", 1);
  RegSetDword(Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Palettes"), "Stale", 1);
  // Software\Other is both deleted and set, and "Stale"=- removes a single value. KestoEvil begins
  // with the same letters as an allowed key but is a different name.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Palettes\\Old]\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Palettes]\r\n"
      "\"Page\"=dword:00000003\r\n"
      "\"Stale\"=-\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmar\\KestoEvil]\r\n"
      "\"Bad\"=dword:00000001\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto]\r\n"
      "\"Playout Password\"=\"\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "\"Keep\"=dword:00000002\r\n";

  RegImportFilter filter;
  // The prefix is written in another case and ends in a backslash, and still has to match the
  // Palettes sections.
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\software\\velmar\\kesto\\"};
  RegImportResult result = Registry::Import(text, filter);
  ASSERT_TRUE(result.Ok()) << result.error;
  // Skipped keys are listed in the order they first appear and spelled as in the text.
  // Software\Other has two sections but is listed once. A skipped section is no failure, so a
  // caller who wants to know must read this list.
  EXPECT_EQ(result.skipped, (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Other",
                                                       "HKEY_CURRENT_USER\\Software\\Velmar\\KestoEvil",
                                                       "HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto"}));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Palettes\\Old", &key), kNotFound);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\KestoEvil", &key), kNotFound);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Velmar\\Kesto", &key), kNotFound);
  DWORD d = 0;
  EXPECT_EQ(RegGetDword(outside, "Keep", &d), kOk);
  EXPECT_EQ(d, 1u);
  HKEY palettes = Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Palettes");
  EXPECT_EQ(RegGetDword(palettes, "Page", &d), kOk);
  EXPECT_EQ(d, 3u);
  EXPECT_EQ(RegGetDword(palettes, "Stale", &d), kNotFound);

  // A predicate works the same way, and alone.
  RegImportFilter onlyOther;
  // The predicate gets the full path with the hive name. This one compares case exactly, so it
  // depends on the spelling in the text.
  onlyOther.allow = [](std::string_view path) { return path == "HKEY_CURRENT_USER\\Software\\Other"; };
  result = Registry::Import(text, onlyOther);
  ASSERT_TRUE(result.Ok());
  // The other four keys are Palettes\Old, Palettes, KestoEvil and the one in the machine hive.
  EXPECT_EQ(result.skipped.size(), 4u);
  // The handle was opened before the import, yet it reaches the key that was deleted and made
  // again.
  EXPECT_EQ(RegGetDword(outside, "Keep", &d), kOk) << "the deletion was allowed, then the key set again";
  EXPECT_EQ(d, 2u);
}

// Keys nest at most 512 levels deep, as on Windows: a deeper import is bad text, and a deeper path asked
// for by a caller is refused, so a hive never grows with the square of a file's nesting.
TEST_F(RegistryTest, KeysNestAtMost512Deep) {
  // Builds an import with one key that many levels below the hive. The hive name itself is not
  // counted.
  auto section = [](int depth) {
    std::string path = "HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i) path += "\\k";
    return "REGEDIT4\r\n\r\n[" + path + "]\r\n\"v\"=dword:00000001\r\n";
  };
  RegImportResult deepest = Registry::Import(section(512));
  EXPECT_TRUE(deepest.Ok()) << deepest.error;
  RegImportResult deeper = Registry::Import(section(513));
  EXPECT_EQ(deeper.status, LONG(ERROR_INVALID_DATA));
  EXPECT_EQ(deeper.errorLine, 3);
  EXPECT_EQ(deeper.error, "line 3: key nested deeper than 512 levels");

  std::string path = "k";
  // The path already holds one level, so starting at 1 gives 513 in all, one too many.
  for (int i = 1; i < 513; ++i) path += "\\k";
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, &key), LONG(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryTest, SkippedSectionsAreListedOnceInAnyCase) {
  std::string text = "REGEDIT4\r\n";
  // Each of the 1000 names comes three times, and the upper-case OTHER7 added below repeats one
  // more. Of these 3001 sections 1000 are listed.
  for (int i = 0; i < 3000; ++i) text += "[HKEY_CURRENT_USER\\Software\\Other" + std::to_string(i % 1000) + "]\r\n";
  text += "[HKEY_CURRENT_USER\\SOFTWARE\\OTHER7]\r\n";
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\Software\\Velmar"};
  RegImportResult result = Registry::Import(text, filter);
  ASSERT_TRUE(result.Ok()) << result.error;
  // An ASSERT, because the entry at index 7 is read next. That entry keeps the spelling seen
  // first.
  ASSERT_EQ(result.skipped.size(), 1000u);
  EXPECT_EQ(result.skipped[7], "HKEY_CURRENT_USER\\Software\\Other7");
}

// A settings write killed half-way leaves a temporary file; the next write of that hive removes it.
TEST_F(RegistryTest, TemporaryFilesOfKilledWritersGoWithTheNextWrite) {
  const pid_t child = ::fork();
  // The child leaves through _exit, so it runs no exit handlers and does not flush output buffers
  // copied from the test process.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Until the child is waited for it still holds its process number. Afterwards the number belongs
  // to a writer that has ended.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The name carries the hive file and the process number of the writer, which ties the leftover
  // to the ended child.
  const fs::path stale = m_dir / (".HKCU.reg." + std::to_string(child) + ".3.tmp");
  std::ofstream(stale) << "REGEDIT4\r\n[HKEY_CURRENT_USER\\Soft";
  RegSetDword(Create(HKEY_CURRENT_USER, "Software\\Velmar"), "Channels", 2);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(m_dir / "HKCU.reg"));
}

// The hives hold password hashes: other local users can neither read them nor enter their folder.
TEST_F(RegistryTest, HivesAreReadableByTheirOwnerOnlyInFoldersOnlyTheOwnerEnters) {
  const fs::path nested = m_dir / "Velmar" / "Kesto";
  // mkdtemp makes a folder that only the owner can enter. Opening it to others means that the
  // protection has to come from the folders and files the store makes below it.
  fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  Registry::SetFolder(nested);
  RegSetDword(Create(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation"), "Telnet Port", 23);
  RegSetDword(Create(HKEY_LOCAL_MACHINE, "Software\\Velmar"), "Channels", 1);
  for (const char* hive : {"HKCU.reg", "HKLM.reg"}) {
    ASSERT_TRUE(fs::exists(nested / hive)) << hive;
    // The mask leaves only the nine read, write and execute bits, which must be 0600 for a hive.
    EXPECT_EQ(fs::status(nested / hive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write) << hive;
  }
  // Neither folder existed before, so the store must restrict the parent it creates on the way as
  // well as the last one.
  for (const fs::path& folder : {nested, nested.parent_path()})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  Registry::SetFolder(m_dir);
}

// Imports that once took minutes or hundreds of megabytes end in a clear error or a bounded import.
TEST_F(RegistryTest, ReadCorpusImportsOrIsRefused) {
  size_t files = 0;
  for (const fs::path& folder : {fs::path(KESTO_PLATFORM_TESTS) / "corpus", fs::path(KESTO_FUZZ_SEEDS) / "registry"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      ++files;
      RegImportFilter filter;
      filter.allowedPrefixes = {"HKEY_CURRENT_USER\\Software\\Velmar"};
      const RegImportResult result = Registry::ImportFile(entry.path(), filter);
      // Either outcome is accepted, but a refusal must say why.
      if (!result.Ok()) {
        EXPECT_FALSE(result.error.empty()) << entry.path();
      }
      std::string hive;
      if (Registry::Export(HKEY_CURRENT_USER, "", &hive) == kOk) {
        // The bound grows in step with the input: a file of 1000 bytes must leave a hive text of
        // less than 8096.
        EXPECT_LT(hive.size(), 4u * fs::file_size(entry.path()) + 4096) << entry.path();
      }
      // Empties the hive so that the next size is due to the next file alone.
      RegDeleteTree(HKEY_CURRENT_USER, "");
    }
  }
  // With empty folders the loop would check nothing and still pass.
  EXPECT_GE(files, 2u);
}

TEST(RegImportFilterTest, PrefixesMatchWholeNamesInAnyCase) {
  struct Case {
    const char* key;
    bool allowed;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Velmar\\Kesto", true},
      {"hkey_current_user\\SOFTWARE\\velmar\\kesto\\Preference", true},
      {"HKEY_CURRENT_USER\\Software\\Velmar\\KestoX", false},
      {"HKEY_CURRENT_USER\\Software\\Velmar", false},
      {"HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto", false},
  };
  RegImportFilter filter;
  filter.allowedPrefixes = {"HKEY_CURRENT_USER\\Software\\Velmar\\Kesto"};
  for (const Case& c : cases) EXPECT_EQ(filter.Allows(c.key), c.allowed) << c.key;
  // A filter with neither prefixes nor a predicate allows any key, so a caller who wants limits
  // has to set one of them.
  EXPECT_TRUE(RegImportFilter{}.Allows("HKEY_LOCAL_MACHINE\\Anything"));
}

}  // namespace
