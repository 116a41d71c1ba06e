// Custom properties as scripts, outside editors and operators edit them: the definition objects of a
// type, an element's values as an outside editor sees them, the canvas menu's namespace items, the
// choice of editor, the property grid's model and its window, and the procedure names of scripts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/CustomProperties.h"
#include "automation/CustomPropertyObjects.h"
#include "automation/NamespaceMap.h"
#include "scene/tests/SceneFakes.h"
#include "scripting/CustomPropertyContextDialog.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/EditorProperties.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyManager.h"
#include "scripting/ui/CustomPropertyDialogView.h"

namespace kesto {
namespace {

using testing::FakeElement;

// Qt allows one application object per process, so an existing one is reused. The arguments are
// static because QApplication keeps referring to them for its whole life.
QApplication& ViewApp() {
  static int argc = 1;
  static char name[] = "custom-property-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// Answers only the property store; the other hooks return empty or do nothing. The pointer is null
// until the fixture's SetUp fills it.
class StoreHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// The elements of the open scene, each with its namespaces map.
class ElementList : public IPropertyScene {
public:
  // Borrows the store and the elements without owning them. Tests put addresses of their local
  // elements into the list, and each element is visited with the map the store gives for it at
  // that moment.
  explicit ElementList(CElementPropertyStore& store) : store(store) {}
  void ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>& fn) override {
    for (CPrimitive* e : elements) fn(e, store.GetNamespaces(e));
  }
  CElementPropertyStore& store;
  std::vector<CPrimitive*> elements;
};

// Asks for method and property get at once, so one helper reads both kinds of member. An
// unexpected HRESULT is a non-fatal failure and the result is still returned, so a caller that
// goes on to use an object checks it for null.
Variant Ask(IDispatch* object, const char* name, std::vector<Variant> args = {}, HRESULT expected = S_OK) {
  Variant result;
  EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, nullptr),
            expected)
      << name;
  return result;
}

// Gives each test its own registry, manager, store and scene, and makes them reachable through the
// process-wide pointers that the code under test reads.
class CustomPropertyEditing : public ::testing::Test {
protected:
  void SetUp() override {
    hooks.store = &store;
    SetApplicationHooks(&hooks);
    SetCustomProperties(&registry);
    SetOpenScene(&scene);
  }
  // The pointers are cleared before the members they refer to are destroyed. The dialog runner is
  // dropped too, since a test may have installed a lambda that captures its locals by reference.
  void TearDown() override {
    SetCustomPropertyDialogRunner(nullptr);
    SetOpenScene(nullptr);
    SetCustomProperties(nullptr);
    SetApplicationHooks(nullptr);
  }
  // The element's set of the namespace, made from the registry.
  CCustProps& SetOf(FakeElement& element, const std::string& ns) {
    CCustProps* set = registry.GetElementNamespace(&element, element.GetTypeId(), ns);
    EXPECT_NE(set, nullptr) << ns;
    return *set;
  }
  int32_t CommandOf(const std::string& ns) { return registry.GetNamespaceCommandId(ns); }

  // The order of declaration matters: the store is built on the manager and the scene on the
  // store, and destruction runs the other way round.
  CCustomProperties registry;
  CPropertyManager manager;
  CElementPropertyStore store{manager};
  StoreHooks hooks;
  ElementList scene{store};
};

// ---- objects ----

TEST_F(CustomPropertyEditing, TheObjectsOfATypeListDefinitionsAndAnElementsValues) {
  // The -1 makes this namespace apply to every type tried below, while B::Images is limited to its
  // listed ids. Types 4 and 7 therefore count two namespaces, 11 and 25 only one.
  registry.AddProperty("A::Everywhere", "Note", PropPlain, Variant("n"), {4, -1, 7}, "", nullptr);
  registry.AddProperty("B::Images", "Speed", PropInteger, Variant(int32_t(5)), {4}, "", nullptr);
  // Registering the same property again adds its ids to the definition instead of replacing them,
  // and a repeated id is kept.
  registry.AddProperty("B::Images", "Speed", PropInteger, Variant(int32_t(5)), {4, 7}, "", nullptr);
  struct Case {
    int32_t type;
    int32_t count;
  } cases[] = {{4, 2}, {7, 2}, {11, 1}, {25, 1}};
  for (const Case& c : cases) {
    DispatchPtr props = DispatchPtr::Attach(registry.CreatePropertiesObject(c.type));
    EXPECT_EQ(Ask(props.Get(), "Count").I4(), c.count) << "a namespace for -1 among other ids applies to " << c.type;
  }
  DispatchPtr props = DispatchPtr::Attach(registry.CreatePropertiesObject(4));
  // Indexes count from zero, so 1 is the second namespace, B::Images, and 0 below is its only
  // property.
  Variant images = Ask(props.Get(), "Get", {Variant(int32_t(1))});
  Variant speed = Ask(images.DispatchValue(), "Property", {Variant(int32_t(0))});
  EXPECT_EQ(Ask(speed.DispatchValue(), "ObjectCount").I4(), 3) << "ids 4 and 7, the 4 registered twice";

  FakeElement element(Type2DObject);
  // Held next to the automation objects so that the test can look at the stored value directly and
  // later remove it behind their back.
  CCustProps& set = SetOf(element, "B::Images");
  DispatchPtr values = DispatchPtr::Attach(CEditorProperties::Create(&element, Type2DObject, "B::Images"));
  EXPECT_EQ(Ask(values.Get(), "Count").I4(), 1);
  EXPECT_EQ(Ask(values.Get(), "Namespace").Str(), "B::Images");
  struct Lookup {
    const char* name;
    Variant ignoreCase;
    bool found;
  } lookups[] = {
      {"Speed", Variant(), true},
      {"speed", Variant::Bool(true), true},
      {"speed", Variant::Bool(false), false},
      {"speed", Variant(), false},
      {"speed", Variant(int32_t(1)), false},  // only a boolean switches case off
  };
  // Without the second argument the name must match exactly. A miss is a null object and not an
  // error, since Ask expects S_OK here.
  for (const Lookup& l : lookups)
    EXPECT_EQ(Ask(values.Get(), "ByName", {Variant(l.name), l.ignoreCase}).DispatchValue() != nullptr, l.found)
        << l.name;
  // With one value in the set, -1 and 1 lie just outside the valid range on either side. Both give
  // a null object.
  EXPECT_EQ(Ask(values.Get(), "ByIndex", {Variant(int32_t(-1))}).DispatchValue(), nullptr);
  EXPECT_EQ(Ask(values.Get(), "ByIndex", {Variant(int32_t(1))}).DispatchValue(), nullptr);

  // Written as text, read back as an integer through a typed request.
  Variant value = Ask(values.Get(), "ByIndex", {Variant(int32_t(0))});
  IDispatch* property = value.DispatchValue();
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(Ask(property, "Value").Str(), "5");
  // Default answers with the property's name, not with the registered value 5.
  EXPECT_EQ(Ask(property, "Default").Str(), "Speed");
  // Writing does not enforce the registered type: the integer property now holds the string "7",
  // as the next check shows.
  EXPECT_EQ(InvokeByName(property, "Value", DISPATCH_PROPERTYPUT, {Variant("7")}, nullptr, nullptr), S_OK);
  EXPECT_EQ(set.Find("Speed")->value.Type(), VT_BSTR);
  // The integer placed in the request tells GetPropertyValue which type is wanted, so the stored
  // "7" comes back as the number 7.
  PropertyValue asInteger(Variant(int32_t(0)));
  ASSERT_TRUE(set.GetPropertyValue("Speed", asInteger));
  EXPECT_EQ(asInteger.value.I4(), 7);

  // Once the value is gone the objects over it raise the invalid-item error.
  set.RemoveProperty("Speed");
  ExcepInfo error;
  Variant ignored;
  // Called directly instead of through Ask because the error details are needed. DISP_E_EXCEPTION
  // is the automation result that says they are in the ExcepInfo.
  EXPECT_EQ(InvokeByName(property, "Value", DISPATCH_PROPERTYGET, {}, &ignored, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, "Invalid Item");
}

// ---- menu items ----

class RecordedMenu : public INamespaceMenu {
public:
  // The menu is a plain list of label and command id, where id 0 marks a separator.
  int32_t ItemCount() const override { return int32_t(items.size()); }
  bool IsSeparator(int32_t at) const override { return items[size_t(at)].second == 0; }
  void RemoveAt(int32_t at) override { items.erase(items.begin() + at); }
  void AppendItem(const std::string& label, int32_t id) override { items.emplace_back(label, id); }
  void RemoveCommand(int32_t id) override {
    std::erase_if(items, [id](const auto& item) { return item.second == id; });
  }
  std::vector<std::pair<std::string, int32_t>> items;
};

TEST_F(CustomPropertyEditing, TheMenuShowsShortNamesAndAnEditorWithoutProgIdEndsIt) {
  // The label is the part of the namespace after the double colon, so "Acme.Ticker::Looks" shows
  // as "Looks". Three of the four namespaces can give an item for type 4, the Beta one through its
  // -1.
  registry.AddProperty("Acme.Ticker::Looks", "A", PropPlain, Variant("a"), {4}, "", nullptr);
  registry.AddProperty("Acme.Ticker::", "B", PropPlain, Variant("b"), {4}, "", nullptr);
  registry.AddProperty("Beta::Timing", "C", PropPlain, Variant("c"), {-1}, "", nullptr);
  registry.AddProperty("Zed::Late", "D", PropPlain, Variant("d"), {4}, "", nullptr);
  RecordedMenu menu;
  menu.items = {{"Cut", 1}, {"", 0}};  // the separator before the namespace items
  registry.AddNamespaceMenuItems(menu, 4, true);
  const std::vector<std::pair<std::string, int32_t>> all = {
      {"Looks", CommandOf("Acme.Ticker::Looks")}, {"Timing", CommandOf("Beta::Timing")}, {"Late", CommandOf("Zed::Late")}};
  EXPECT_EQ(menu.items, (std::vector<std::pair<std::string, int32_t>>{{"Cut", 1}, {"", 0}, all[0], all[1], all[2]}))
      << "a name ending in :: gets no item";
  // The same call with false takes the namespace items out again and leaves "Cut" and the
  // separator.
  registry.AddNamespaceMenuItems(menu, 4, false);
  EXPECT_EQ(menu.items.size(), 2u);

  // Alone after the separator, the first item takes its place.
  RecordedMenu lone;
  lone.items = {{"", 0}};
  // Only the Beta namespace applies to type 11, so exactly one item is added.
  registry.AddNamespaceMenuItems(lone, 11, true);
  EXPECT_EQ(lone.items, (std::vector<std::pair<std::string, int32_t>>{all[1]}));

  // An empty ProgID stops the listing at Beta::Timing for type 4. Looks comes before it and stays;
  // Timing and Late are left out.
  registry.AddEditor("Beta::Timing", "", {4});
  RecordedMenu cut;
  registry.AddNamespaceMenuItems(cut, 4, true);
  EXPECT_EQ(cut.items, (std::vector<std::pair<std::string, int32_t>>{all[0]})) << "the namespaces from it on are hidden";
  // The prompt is found from the command id alone, so Late still has one while the menu leaves it
  // out. An id of no namespace gives an empty text.
  EXPECT_EQ(registry.NamespaceCommandPrompt(all[2].second), "Access plugin-based Late");
  EXPECT_EQ(registry.NamespaceCommandPrompt(1), "");
}

// ---- the outside editor ----

// An editor that reads one value, writes another and applies them.
class TestEditor : public DispatchObject {
public:
  // Static because the registered factory creates the editor and the test never holds the
  // instance; what it saw has to outlive it.
  static inline std::string seenPrefix, seenTitle;
  static inline int32_t runs = 0;
  Variant Execute(const DispatchArgs& args) {
    ++runs;
    // Argument 1 carries the values. Argument 0 is only tested for null, which leaves "root" in
    // seenPrefix when an object came in.
    IDispatch* values = args.Dispatch(1);
    seenTitle = Ask(Ask(values, "ByName", {Variant("Title")}).DispatchValue(), "Value").Str();
    // The lower-case name finds "Count" only because of the true flag. The value is written as
    // text although the property is an integer.
    Variant count = Ask(values, "ByName", {Variant("count"), Variant::Bool(true)});
    InvokeByName(count.DispatchValue(), "Value", DISPATCH_PROPERTYPUT, {Variant("12")}, nullptr, nullptr);
    Ask(values, "PostProcess");
    seenPrefix = args.Dispatch(0) ? "root" : "";
    return Variant(int32_t(1));
  }

protected:
  const DispatchTable& Table() const override {
    // Built once and shared by all instances. It declares Execute with two object arguments and a
    // 32-bit integer result.
    static const DispatchTable table =
        MemberList<TestEditor>().Method("Execute", {VT_DISPATCH, VT_DISPATCH}, VT_I4, &TestEditor::Execute).Build();
    return table;
  }
};

TEST_F(CustomPropertyEditing, AnOutsideEditorReceivesTheValuesAndWritesOneBack) {
  // The class name must be the ProgID given to AddEditor below, and it has to be registered before
  // EditProperties looks for the editor.
  RegisterDispatchClass("Test.PropertyEditor", [] { return new TestEditor(); });
  registry.AddProperty("Test.PropertyEditor::Show", "Title", PropPlain, Variant("News"), {4}, "", nullptr);
  registry.AddProperty("Test.PropertyEditor::Show", "Count", PropInteger, Variant(int32_t(3)), {4}, "", nullptr);
  registry.AddEditor("Test.PropertyEditor::Show", "Test.PropertyEditor", {4});
  bool dialogOpened = false;
  // Stands in for the built-in dialog, so the flag tells which of the two ways EditProperties
  // took.
  SetCustomPropertyDialogRunner([&](CPrimitive*, int32_t) { dialogOpened = true; });
  FakeElement element(Type2DObject);
  store.GetNamespaces(&element);
  // The counter is static and would carry over from an earlier run in the same process.
  TestEditor::runs = 0;
  EditProperties(registry, &element, CommandOf("Test.PropertyEditor::Show"), Type2DObject);
  EXPECT_EQ(TestEditor::runs, 1);
  EXPECT_FALSE(dialogOpened);
  EXPECT_EQ(TestEditor::seenTitle, "News");
  EXPECT_EQ(TestEditor::seenPrefix, "root");
  // Asking with an integer turns the text "12" written by the editor into the number 12.
  PropertyValue count(Variant(int32_t(0)));
  ASSERT_TRUE(SetOf(element, "Test.PropertyEditor::Show").GetPropertyValue("Count", count));
  EXPECT_EQ(count.value.I4(), 12);

  // An element type without an editor gets the built-in dialog; an unknown command nothing.
  FakeElement other(TypeWindow2D);
  // This adds the window type to the property but not to the editor, which stays registered for
  // type 4 only. The namespace thus applies to the element and no editor does.
  registry.AddProperty("Test.PropertyEditor::Show", "Title", PropPlain, Variant("News"), {TypeWindow2D}, "", nullptr);
  EditProperties(registry, &other, CommandOf("Test.PropertyEditor::Show"), TypeWindow2D);
  EXPECT_TRUE(dialogOpened);
  dialogOpened = false;
  // No namespace has this command id, so neither an editor nor the dialog is started.
  EditProperties(registry, &other, 2529, TypeWindow2D);
  EXPECT_FALSE(dialogOpened);
  // The class table is not part of the fixture, so the test removes its own entry.
  UnregisterDispatchClass("Test.PropertyEditor");
}

// ---- the grid ----

TEST_F(CustomPropertyEditing, TheGridShowsConditionalChildrenAndHidesInternalProperties) {
  const std::string ns = "Acme::Looks";
  // The choices are split at the dots, blanks around them are trimmed and the empty piece after
  // the last dot is dropped, which leaves "Circle" and "Square".
  registry.AddProperty(ns, "Shape", PropChoice, Variant("Circle"), {4}, "Circle . Square.", nullptr);
  // The dotted name makes this a child of Shape that is shown only while Shape has the value
  // "Circle".
  registry.AddProperty(ns, "Shape.Circle.Radius", PropInteger, Variant(int32_t(3)), {4}, "", nullptr);
  registry.AddProperty(ns, "Shape.Square.Side", PropInteger, Variant(int32_t(4)), {4}, "", nullptr);
  registry.AddProperty(ns, "_Hidden", PropPlain, Variant("h"), {4}, "", nullptr);
  // Neither type 10 nor the leading underscore above reaches the grid. Of the six properties three
  // rows remain: Bold, Shape and one child.
  registry.AddProperty(ns, "Internal", 10, Variant("i"), {4}, "", nullptr);
  // A choice property with an empty choice list is shown as a check box, with "0" and "1" as its
  // stored values.
  registry.AddProperty(ns, "Bold", PropChoice, Variant("0"), {4}, "", nullptr);
  FakeElement element(Type2DObject);
  CCustProps& set = SetOf(element, ns);
  CCustomPropertyContextDialog dialog(&element, CommandOf(ns));
  ASSERT_TRUE(dialog.Open());
  EXPECT_EQ(dialog.Title(), ns);
  struct Shown {
    std::string display, text;
    CCustomPropertyContextDialog::CellKind kind;
  };
  // Copies the rows afresh on each call, because a committed choice changes which rows exist.
  auto shown = [&] {
    std::vector<Shown> rows;
    for (const auto& row : dialog.Rows()) rows.push_back({row.display, row.text, row.kind});
    return rows;
  };
  using K = CCustomPropertyContextDialog::CellKind;
  std::vector<Shown> rows = shown();
  ASSERT_EQ(rows.size(), 3u);
  // Bold was registered last and still comes first, so rows do not follow the order of
  // registration. A child follows its parent, indented by two blanks.
  EXPECT_EQ(rows[0].display, "Bold");
  EXPECT_EQ(rows[0].text, "[]");
  EXPECT_EQ(rows[0].kind, K::CheckBox);
  EXPECT_EQ(rows[1].display, "Shape");
  EXPECT_EQ(rows[1].kind, K::Combo);
  EXPECT_EQ(dialog.Rows()[1].choices, (std::vector<std::string>{"Circle", "Square"}));
  EXPECT_EQ(rows[2].display, "  Radius");

  // Another choice shows the other child.
  dialog.CommitCellText(1, "Square");
  rows = shown();
  // The count stays at three because Radius leaves as Side comes in.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].display, "  Side");

  // A check box toggled twice is back where it was; one toggle and OK store it.
  dialog.EditCell(0, nullptr);
  // A check box shows its name in the brackets when on and empty brackets when off. It needs no
  // text editor, hence the null callback.
  EXPECT_EQ(dialog.Rows()[0].text, "[Bold]");
  dialog.EditCell(0, nullptr);
  EXPECT_EQ(dialog.Rows()[0].text, "[]");
  dialog.EditCell(0, nullptr);
  dialog.Ok();
  EXPECT_EQ(dialog.Result(), CCustomPropertyContextDialog::kOk);
  // Ok writes all working values to the element's set without a separate Apply, the check box as
  // the text "1".
  EXPECT_EQ(set.GetValue("Bold").value, Variant("1"));
  EXPECT_EQ(set.GetValue("Shape").value, Variant("Square"));

  // Cancel after edits stores nothing.
  CCustomPropertyContextDialog cancelled(&element, CommandOf(ns));
  ASSERT_TRUE(cancelled.Open());
  // This dialog starts from the stored "1" and "Square", so its edits would give "0" and "Circle"
  // if they leaked through.
  cancelled.EditCell(0, nullptr);
  cancelled.CommitCellText(1, "Circle");
  cancelled.Cancel();
  EXPECT_EQ(set.GetValue("Bold").value, Variant("1"));
  EXPECT_EQ(set.GetValue("Shape").value, Variant("Square"));
}

TEST_F(CustomPropertyEditing, ProcedureChoicesComeFromEveryElementsScript) {
  const std::string ns = "Acme::Script";
  // Mixes both kinds of line ending and both keywords, one in lower case, so that the scan has to
  // cope with each.
  const std::string script = "Sub OnShow()\r\n  x = 1\r\nEnd Sub\nfunction Total_2(a)\nEnd Function\n";
  registry.AddProperty(ns, "Code", PropScript, Variant(script), {4}, "", nullptr);
  // For a procedure property the choices text names the script property, here Code, whose
  // procedures are offered.
  registry.AddProperty(ns, "Handler", PropProcedure, Variant(""), {4}, "Code", nullptr);
  FakeElement first(Type2DObject), second(Type2DObject);
  SetOf(first, ns);
  SetOf(second, ns);
  // Both elements carry the same script, so every name is offered twice: the lists are joined
  // without removing duplicates. The dialog itself is opened on the first element only.
  scene.elements = {&first, &second};
  CCustomPropertyContextDialog dialog(&first, CommandOf(ns));
  ASSERT_TRUE(dialog.Open());
  ASSERT_EQ(dialog.Rows().size(), 2u);
  EXPECT_EQ(dialog.Rows()[0].text, "Sub OnShow()") << "the script's first line";
  EXPECT_EQ(dialog.Rows()[1].choices, (std::vector<std::string>{"OnShow", "Total_2", "OnShow", "Total_2"}));

  // The script editor's text becomes the working value; Apply writes it to the element.
  ASSERT_TRUE(dialog.EditCell(0, [](std::string& text) {
    text = "Sub Renamed()\nEnd Sub";
    return true;
  }));
  EXPECT_EQ(dialog.Rows()[0].text, "Sub Renamed()");
  dialog.Apply();
  EXPECT_EQ(SetOf(first, ns).GetValue("Code").value, Variant("Sub Renamed()\nEnd Sub"));
}

// A leading word such as Private does not hide a procedure, while a name starting with a digit is
// not taken. The "End Sub" line adds no name of its own.
TEST_F(CustomPropertyEditing, ScriptScanningFindsSubsAndFunctionsInAnyCase) {
  struct Case {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"Sub A()\nEnd Sub", {"A"}},
      {"  FUNCTION b_1(x)\r\n", {"b_1"}},
      {"Dim s\n' no procedure\n", {}},
      {"Private Sub Hidden()\n", {"Hidden"}},
      {"Sub 9bad()\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps the names of one script out of the next comparison.
    std::vector<std::string> list;
    ScanScriptProcedures(c.text, list);
    EXPECT_EQ(list, c.found) << c.text;
  }
}

TEST_F(CustomPropertyEditing, ADialogWithoutShownPropertiesEndsItselfAndAMissingSetShowsNothing) {
  // The underscore hides the only property, so the set exists but has no row to show.
  registry.AddProperty("Acme::Hidden", "_Only", PropPlain, Variant("x"), {4}, "", nullptr);
  FakeElement element(Type2DObject);
  SetOf(element, "Acme::Hidden");
  CCustomPropertyContextDialog dialog(&element, CommandOf("Acme::Hidden"));
  EXPECT_FALSE(dialog.Open());
  EXPECT_EQ(dialog.Result(), CCustomPropertyContextDialog::kNothingToShow);
  // SetOf is never called for this element, so it has no set of the namespace at all. Opening
  // fails here as well.
  FakeElement bare(Type2DObject);
  CCustomPropertyContextDialog empty(&bare, CommandOf("Acme::Hidden"));
  EXPECT_FALSE(empty.Open());
  EXPECT_TRUE(empty.Rows().empty());
}

TEST_F(CustomPropertyEditing, TheGridWindowTogglesACheckBoxAndStoresOnOk) {
  // Qt widgets cannot be created before the application object exists.
  ViewApp();
  const std::string ns = "Acme::Window";
  registry.AddProperty(ns, "Bold", PropChoice, Variant("0"), {4}, "", nullptr);
  registry.AddProperty(ns, "Title", PropPlain, Variant("News"), {4}, "", nullptr);
  FakeElement element(Type2DObject);
  CCustProps& set = SetOf(element, ns);
  CustomPropertyDialogView view(&element, CommandOf(ns));
  ASSERT_TRUE(view.Open());
  EXPECT_EQ(view.windowTitle().toStdString(), ns);
  QTableWidget& grid = view.Grid();
  // Row 0 of the widget holds the headings, so the first property is in row 1 and the two
  // properties make three rows.
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.item(0, 0)->text(), "Property");
  EXPECT_EQ(grid.item(0, 1)->text(), "Value");
  EXPECT_EQ(grid.item(1, 1)->text(), "[]");
  EXPECT_FALSE(grid.item(1, 1)->flags() & Qt::ItemIsEditable) << "a check box is read-only";
  EXPECT_FALSE(grid.item(2, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid.item(2, 1)->flags() & Qt::ItemIsEditable);
  // The argument is the widget's row, headings included, so 1 means Bold.
  view.EditValueCell(1);
  EXPECT_EQ(grid.item(1, 1)->text(), "[Bold]");
  grid.item(2, 1)->setText("Weather");
  // Lets pending events run first, so the next check would also notice a store that was merely
  // queued.
  QApplication::processEvents();
  EXPECT_EQ(set.GetValue("Title").value, Variant("News")) << "nothing stored before OK";
  // The button is found by its object name. click() runs the connected slots before it returns, so
  // the results can be checked at once.
  view.findChild<QPushButton*>("ok")->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(set.GetValue("Bold").value, Variant("1"));
  EXPECT_EQ(set.GetValue("Title").value, Variant("Weather"));
}

}  // namespace
}  // namespace kesto
