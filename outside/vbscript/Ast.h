#pragma once
// The syntax tree the parser builds and the evaluator walks.

#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Variant.h"

namespace kesto::vbs {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
  Literal,     // value
  Nothing,     // the empty object reference
  Name,        // name
  Member,      // object.name; object null for a With block's leading dot
  Index,       // target(args): a call, an array element or a default member with arguments
  Unary,       // op operand
  Binary,      // left op right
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
  ExprPtr left;       // Member, Index target, Unary operand, Binary left
  ExprPtr right;      // Binary right
  std::vector<ExprPtr> args;  // Index; a null entry is an omitted argument
  CallSiteCache cache;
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
  Exit,       // what: do, for, sub, function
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

struct Parameter {
  std::string name;
  std::string lower;
  bool byVal = false;
};

struct Procedure {
  std::string name;
  std::string lower;
  bool isFunction = false;
  std::vector<Parameter> params;
  Block body;
  int line = 0;
};

// One piece of source: its procedures and its top-level statements.
struct Module {
  std::vector<std::shared_ptr<Procedure>> procedures;
  Block statements;
  bool optionExplicit = false;
};

}  // namespace kesto::vbs
