#pragma once
// The syntax tree the parser builds and the evaluator walks.

#include <memory>
#include <string>
#include <vector>

#include "outside/vbscript/Operators.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

namespace kesto::vbs {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// A variable of a running script: of a procedure's frame, a class instance or the global scope.
struct Variable {
  Variant value;
  bool isConst = false;
  bool fixedArray = false;
};

// The variable a name stood for the last time it was evaluated, with the frame and the engine's count
// of definitions it was found under: while both are the same the name stands for the same variable,
// and a loop looks its names up once.
struct NameSlot {
  uint64_t frame = 0;
  uint64_t definitions = 0;
  Variable* variable = nullptr;
};

enum class ExprKind {
  Literal,     // value
  Nothing,     // the empty object reference
  Name,        // name
  Member,      // object.name; object null for a With block's leading dot
  Index,       // target(args): a call, an array element or a default member with arguments
  Unary,       // op operand
  Binary,      // left op right
  New,         // New name: an instance of a script class
};

// The last object and member id a member expression resolved, so that a loop or a replayed line
// asks the object for the id once.
struct CallSiteCache {
  DispatchPtr object;
  DISPID id = DISPID_UNKNOWN;
};

struct Expr {
  ExprKind kind = ExprKind::Literal;
  int line = 0;
  Variant value;
  std::string name;   // as written
  std::string lower;  // lower case, for look-ups
  std::string op;     // lower case operator or keyword
  Op code = Op::None;  // the operator, resolved by the parser
  ExprPtr left;       // Member, Index target, Unary operand, Binary left
  ExprPtr right;      // Binary right
  std::vector<ExprPtr> args;  // Index; a null entry is an omitted argument
  CallSiteCache cache;
  NameSlot slot;  // Name
  int height = 1;  // of the subtree, kept bounded so that evaluating it cannot exhaust the stack
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class StmtKind {
  Assign,     // target = value, Set target = value
  Call,       // target args (a statement call) or Call target(args)
  If,
  For,
  ForEach,
  Do,
  While,
  Select,
  Exit,       // what: do, for, sub, function, property
  OnError,    // resumeNext
  Dim,
  ReDim,
  Erase,
  Const,
  With,
  Randomize,
  OptionExplicit,
};

struct Declarator {
  std::string name;
  std::string lower;
  std::vector<ExprPtr> bounds;  // upper bounds; Dim a() has none and is dynamic
  bool isArray = false;
};

struct CaseClause {
  struct Test {
    ExprPtr value;
    ExprPtr upper;   // value To upper
    std::string is;  // Is <op> value: the operator
    Op code = Op::Equal;  // the comparison: Equal, or the Is operator's
  };
  std::vector<Test> tests;  // empty: Case Else
  Block body;
};

struct Stmt {
  StmtKind kind = StmtKind::Call;
  int line = 0;
  bool isSet = false;           // Assign: Set
  bool resumeNext = false;      // OnError
  bool preserve = false;        // ReDim
  bool until = false;           // Do: Until instead of While
  bool testAtEnd = false;       // Do: the condition follows Loop
  std::string what;             // Exit
  ExprPtr target;               // Assign, Call, For/ForEach variable, With object, Erase
  ExprPtr value;                // Assign value, For start, ForEach collection, Do/While condition, Select subject
  ExprPtr limit;                // For To
  ExprPtr step;                 // For Step
  std::vector<ExprPtr> args;    // Call: statement arguments (null: omitted)
  std::vector<ExprPtr> conditions;  // If / ElseIf
  std::vector<Block> blocks;        // If: one per condition, then the Else block when present
  Block body;
  std::vector<CaseClause> cases;
  std::vector<Declarator> names;    // Dim, ReDim, Const (bounds[0] holds a Const's value)
};

enum class ProcedureKind { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Parameter {
  std::string name;
  std::string lower;
  bool byVal = false;
};

struct Procedure {
  std::string name;
  std::string lower;
  ProcedureKind kind = ProcedureKind::Sub;
  bool isFunction = false;  // its name holds a result: a Function or a Property Get
  bool isPublic = true;
  bool isDefault = false;   // a class's Public Default member
  std::vector<Parameter> params;
  Block body;
  int line = 0;
};

// A variable of a class: Public, Private or Dim (public).
struct ClassField {
  Declarator declarator;
  bool isPublic = true;
};

// Class ... End Class: its variables and its methods and property procedures.
struct ClassDefinition {
  std::string name;
  std::string lower;
  int line = 0;
  std::vector<ClassField> fields;
  std::vector<std::shared_ptr<Procedure>> members;
};

// One piece of source: its procedures, classes and top-level statements.
struct Module {
  std::vector<std::shared_ptr<Procedure>> procedures;
  std::vector<std::shared_ptr<ClassDefinition>> classes;
  Block statements;
  bool optionExplicit = false;
};

}  // namespace kesto::vbs
