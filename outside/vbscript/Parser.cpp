/*
 * Turns VBScript text into a syntax tree by recursive descent over a token list made beforehand.
 * Parse gathers procedures, classes and plain statements into separate lists of one Module, while
 * ParseExpression accepts a single expression. Statements are chosen by their first word and read
 * their own closing words; expressions pass through one method per precedence level, from Imp down
 * to Primary. The methods share one position in the token list, so each must leave it just behind
 * what it consumed. The first fault is thrown as a SyntaxError with the current line, and no
 * partial tree is returned.
 */
#include "outside/vbscript/Parser.h"

#include <algorithm>
#include <initializer_list>

#include "outside/vbscript/Lexer.h"

namespace kesto::vbs {
namespace {

// Counted by Nest. Parsing recurses once or more per level, so source nested too deeply ends in a
// syntax error instead of using up the stack.
constexpr int kMaxNesting = 200;      // blocks and parentheses inside each other
// A chain such as a + b + c is built by a loop, so Nest does not see it grow. The tree still gets
// one level deeper per operator, and whoever walks it recursively, as the interpreter's Eval does,
// needs this limit.
constexpr int kMaxExprHeight = 1000;  // operators in one chain

class Parser {
public:
  // The list must end with an EndOfText token: Cur reads at the position without a bounds check
  // and relies on Next never moving past that token.
  explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  Module Run() {
    Module module;
    SkipEnds();
    while (!AtEnd()) {
      TopLevel(module);
      SkipEnds();
    }
    return module;
  }

private:
  // ---- tokens

  const Token& Cur() const { return m_tokens[m_pos]; }
  // Looking past the end gives the last token, so callers may look ahead without checking how much
  // is left.
  const Token& Ahead(size_t n) const { return m_tokens[std::min(m_pos + n, m_tokens.size() - 1)]; }
  bool AtEnd() const { return Cur().kind == TokenKind::EndOfText; }
  void Next() {
    if (!AtEnd()) ++m_pos;
  }
  bool IsWord(const char* word) const { return Cur().kind == TokenKind::Identifier && Cur().lower == word; }
  bool IsWordAt(size_t n, const char* word) const {
    return Ahead(n).kind == TokenKind::Identifier && Ahead(n).lower == word;
  }
  bool IsOp(const char* op) const { return Cur().kind == TokenKind::Operator && Cur().text == op; }
  bool IsEnd() const { return Cur().kind == TokenKind::EndOfStatement || AtEnd(); }
  // An end-of-statement token with empty text ends the line; one with text merely separates
  // statements on the same line. A line If needs the difference, because it runs on across
  // separators but stops at the line's end.
  bool IsLineEnd() const { return AtEnd() || (Cur().kind == TokenKind::EndOfStatement && Cur().text.empty()); }

  [[noreturn]] void Fail(int number, const std::string& message) const { throw SyntaxError{number, message, Cur().line}; }

  bool Accept(const char* word) {
    if (!IsWord(word)) return false;
    Next();
    return true;
  }
  void Expect(const char* word, int number) {
    if (!Accept(word)) Fail(number, std::string("Expected '") + word + "'");
  }
  void ExpectOp(const char* op, int number) {
    if (!IsOp(op)) Fail(number, std::string("Expected '") + op + "'");
    Next();
  }
  void SkipEnds() {
    while (Cur().kind == TokenKind::EndOfStatement) Next();
  }
  void EndOfStatement() {
    if (!IsEnd()) Fail(1025, "Expected end of statement");
    SkipEnds();
  }
  std::string Identifier(std::string* lower = nullptr) {
    if (Cur().kind != TokenKind::Identifier || IsReserved(Cur().lower)) Fail(1010, "Expected identifier");
    std::string name = Cur().text;
    if (lower) *lower = Cur().lower;
    Next();
    return name;
  }
  // These words cannot name a variable or procedure and cannot start an operand. Words missing
  // here, such as class, property, default or step, get their meaning from their place and stay
  // usable as names elsewhere.
  static bool IsReserved(const std::string& w) {
    static const char* const kWords[] = {"and", "call", "case", "const", "dim", "do", "each", "else", "elseif",
                                         "end", "eqv", "exit", "for", "function", "if", "imp", "in", "is",
                                         "loop", "mod", "next", "not", "or", "private", "public", "redim",
                                         "select", "set", "sub", "then", "to", "wend", "while", "with", "xor"};
    return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
  }

  struct Nest {
    // Raises the depth for as long as the object lives. At module level, x = (1) reaches 3: the
    // right side, the parenthesis and the expression inside it. When the limit throws, the
    // destructor does not run, which is harmless since the error ends the whole parse.
    explicit Nest(Parser& p) : parser(p) {
      if (++parser.m_nesting > kMaxNesting) parser.Fail(1002, "Syntax error");
    }
    ~Nest() { --parser.m_nesting; }
    Parser& parser;
  };

  // ---- module level

  void TopLevel(Module& module) {
    // Looks one word ahead because Public and Private also open variable and constant
    // declarations. The scope is read before the position moves on to Sub or Function, where
    // ProcedureDefinition expects to start.
    size_t look = 0;
    if (IsWord("public") || IsWord("private")) look = 1;
    if (IsWordAt(look, "sub") || IsWordAt(look, "function")) {
      const bool isPublic = !IsWord("private");
      m_pos += look;
      module.procedures.push_back(ProcedureDefinition());
      module.procedures.back()->isPublic = isPublic;
      return;
    }
    // Class opens a block only when a name follows, so a statement like class = 1 still reaches
    // the assignment path.
    if (IsWord("class") && Ahead(1).kind == TokenKind::Identifier) {
      module.classes.push_back(ClassBlock());
      return;
    }
    if (IsWord("option")) {
      Next();
      Expect("explicit", 1002);
      module.optionExplicit = true;
      EndOfStatement();
      return;
    }
    module.statements.push_back(Statement());
  }

  // Class name ... End Class. Its members are variables (Public, Private, Dim) and procedures; the
  // default member is a public Sub, Function or Property Get.
  std::shared_ptr<ClassDefinition> ClassBlock() {
    auto definition = std::make_shared<ClassDefinition>();
    definition->line = Cur().line;
    Next();
    definition->name = Identifier(&definition->lower);
    EndOfStatement();
    // Survives the whole loop so that a second Default member is refused wherever it stands in the
    // class.
    bool hasDefault = false;
    for (;;) {
      SkipEnds();
      if (AtEnd()) Fail(1014, "Expected 'End'");
      if (IsWord("end")) break;
      bool isPublic = true;
      bool isDefault = false;
      bool scoped = false;
      if (IsWord("public") || IsWord("private")) {
        isPublic = IsWord("public");
        scoped = true;
        Next();
        if (Accept("default")) {
          if (!isPublic) Fail(1057, "'Default' must go with 'Public'");
          isDefault = true;
        }
      }
      if (IsWord("sub") || IsWord("function") || IsWord("property")) {
        std::shared_ptr<Procedure> member = ProcedureDefinition();
        member->isPublic = isPublic;
        member->isDefault = isDefault;
        if (isDefault) {
          if (member->kind == ProcedureKind::PropertyLet || member->kind == ProcedureKind::PropertySet) {
            throw SyntaxError{1057, "'Default' is allowed only on Property Get", member->line};
          }
          if (hasDefault) throw SyntaxError{1052, "Cannot have multiple default property/method in a Class", member->line};
          hasDefault = true;
        }
        definition->members.push_back(std::move(member));
        continue;
      }
      if (isDefault) Fail(1024, "Expected statement");
      if (!scoped) {
        if (!IsWord("dim")) Fail(1024, "Expected statement");
      } else {
        // One step back is enough here: a member marked Default has been refused just above, so
        // Public or Private is the only word read so far.
        --m_pos;  // the declaration reads its own first word
      }
      StmtPtr declaration = Declaration(StmtKind::Dim);
      EndOfStatement();
      // One declaration may list several names; each becomes a field of its own with the shared
      // scope. Array bounds stay expressions, to be worked out when an instance is made.
      for (Declarator& d : declaration->names) definition->fields.push_back({std::move(d), isPublic});
    }
    Expect("end", 1014);
    Expect("class", 1002);
    EndOfStatement();
    return definition;
  }

  std::shared_ptr<Procedure> ProcedureDefinition() {
    auto proc = std::make_shared<Procedure>();
    proc->line = Cur().line;
    proc->kind = IsWord("function") ? ProcedureKind::Function : ProcedureKind::Sub;
    // Decided before the keyword is consumed; it is the word that must follow End, so a Function
    // closed by End Sub is an error.
    const char* closing = IsWord("function") ? "function" : "sub";
    if (IsWord("property")) {
      Next();
      closing = "property";
      if (IsWord("get")) {
        proc->kind = ProcedureKind::PropertyGet;
      } else if (IsWord("let")) {
        proc->kind = ProcedureKind::PropertyLet;
      } else if (IsWord("set")) {
        proc->kind = ProcedureKind::PropertySet;
      } else {
        Fail(1002, "Syntax error");
      }
    }
    proc->isFunction = proc->kind == ProcedureKind::Function || proc->kind == ProcedureKind::PropertyGet;
    Next();
    proc->name = Identifier(&proc->lower);
    if (IsOp("(")) {
      Next();
      while (!IsOp(")")) {
        Parameter param;
        if (Accept("byval")) {
          param.byVal = true;
        } else {
          Accept("byref");
        }
        param.name = Identifier(&param.lower);
        // Empty parentheses after a parameter name are accepted and leave no trace in the
        // Parameter.
        if (IsOp("(")) {
          Next();
          ExpectOp(")", 1006);
        }
        proc->params.push_back(std::move(param));
        if (!IsOp(",")) break;
        Next();
      }
      ExpectOp(")", 1006);
    }
    // The assigned value arrives as the last argument of Property Let and Property Set, so each
    // needs at least one parameter.
    const bool assigns = proc->kind == ProcedureKind::PropertyLet || proc->kind == ProcedureKind::PropertySet;
    if (assigns && proc->params.empty()) Fail(1002, "Syntax error");
    EndOfStatement();
    // Blocks inside the body consume their own End If, End Select and End With, so the first End
    // left over belongs to this procedure.
    proc->body = BlockUntil({"end"});
    Expect("end", 1014);
    Expect(closing, proc->kind == ProcedureKind::Function ? 1015 : proc->kind == ProcedureKind::Sub ? 1016 : 1002);
    EndOfStatement();
    return proc;
  }

  // ---- statements

  bool AtAny(std::initializer_list<const char*> words) const {
    for (const char* w : words) {
      if (IsWord(w)) return true;
    }
    return false;
  }

  Block BlockUntil(std::initializer_list<const char*> closers) {
    // Stops in front of the closing word and leaves it to the caller, whose Expect also reports a
    // block that the end of the text cut off. Procedures cannot be defined inside a block, hence
    // the check on each round.
    Nest nest(*this);
    Block block;
    SkipEnds();
    while (!AtEnd() && !AtAny(closers)) {
      if (IsWord("sub") || IsWord("function") || (IsWord("class") && Ahead(1).kind == TokenKind::Identifier)) {
        Fail(1002, "Syntax error");
      }
      block.push_back(Statement());
      SkipEnds();
    }
    return block;
  }

  StmtPtr Make(StmtKind kind) {
    // Takes the line from the current token, so most callers make the node before moving past the
    // keyword. Run-time errors are reported with this line.
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->line = Cur().line;
    return s;
  }

  // One statement including its end.
  StmtPtr Statement() {
    StmtPtr s = InlineStatement();
    EndOfStatement();
    return s;
  }

  // One statement, not consuming its end (a line If puts several on one line).
  StmtPtr InlineStatement() {
    if (Cur().kind == TokenKind::Identifier) {
      const std::string& w = Cur().lower;
      if (w == "dim") return Declaration(StmtKind::Dim);
      if (w == "public" || w == "private") {
        // Reads ahead for Const and steps back if it is absent, because Declaration skips its own
        // first word.
        Next();
        if (IsWord("const")) return ConstStatement();
        --m_pos;
        return Declaration(StmtKind::Dim);
      }
      if (w == "const") return ConstStatement();
      if (w == "redim") return ReDimStatement();
      if (w == "erase") return EraseStatement();
      if (w == "set") return SetStatement();
      if (w == "call") return CallStatement();
      if (w == "if") return IfStatement();
      if (w == "for") return ForStatement();
      if (w == "do") return DoStatement();
      if (w == "while") return WhileStatement();
      if (w == "select") return SelectStatement();
      if (w == "exit") return ExitStatement();
      if (w == "on") return OnErrorStatement();
      if (w == "with") return WithStatement();
      if (w == "randomize") return RandomizeStatement();
      if (w == "option") {
        StmtPtr s = Make(StmtKind::OptionExplicit);
        Next();
        Expect("explicit", 1002);
        return s;
      }
      // A closing word such as Loop or Wend without its opener ends up here.
      if (IsReserved(w)) Fail(1024, "Expected statement");
    }
    return ExpressionStatement();
  }

  StmtPtr Declaration(StmtKind kind) {
    // For Dim a(), b(3), c the first is an array without bounds, the second has the bound 3 and
    // the third is no array. The loop condition consumes a comma and goes round again; without a
    // comma the list is over.
    StmtPtr s = Make(kind);
    Next();
    do {
      Declarator d;
      d.name = Identifier(&d.lower);
      if (IsOp("(")) {
        d.isArray = true;
        Next();
        while (!IsOp(")")) {
          d.bounds.push_back(Expression());
          if (!IsOp(",")) break;
          Next();
        }
        ExpectOp(")", 1006);
      }
      s->names.push_back(std::move(d));
    } while (IsOp(",") && (Next(), true));
    return s;
  }

  StmtPtr ConstStatement() {
    // The value is stored as the first entry of the declarator's bounds, and the interpreter reads
    // it from there.
    StmtPtr s = Make(StmtKind::Const);
    Next();
    do {
      Declarator d;
      d.name = Identifier(&d.lower);
      ExpectOp("=", 1011);
      d.bounds.push_back(Expression());
      s->names.push_back(std::move(d));
    } while (IsOp(",") && (Next(), true));
    return s;
  }

  StmtPtr ReDimStatement() {
    // Unlike Dim, at least one bound is required: ReDim a() fails when Expression meets the
    // closing parenthesis.
    StmtPtr s = Make(StmtKind::ReDim);
    Next();
    s->preserve = Accept("preserve");
    do {
      Declarator d;
      d.name = Identifier(&d.lower);
      d.isArray = true;
      ExpectOp("(", 1005);
      do {
        d.bounds.push_back(Expression());
      } while (IsOp(",") && (Next(), true));
      ExpectOp(")", 1006);
      s->names.push_back(std::move(d));
    } while (IsOp(",") && (Next(), true));
    return s;
  }

  StmtPtr EraseStatement() {
    StmtPtr s = Make(StmtKind::Erase);
    Next();
    Declarator d;
    d.name = Identifier(&d.lower);
    s->names.push_back(std::move(d));
    return s;
  }

  StmtPtr SetStatement() {
    StmtPtr s = Make(StmtKind::Assign);
    s->isSet = true;
    Next();
    s->target = Target();
    ExpectOp("=", 1011);
    s->value = Expression();
    return s;
  }

  StmtPtr CallStatement() {
    StmtPtr s = Make(StmtKind::Call);
    Next();
    // With false, a blank before the parenthesis does not matter: Call Foo (1, 2) still reads the
    // list as Foo's arguments.
    s->target = Target(false);
    return s;
  }

  // Assignment, property put or statement call.
  StmtPtr ExpressionStatement() {
    StmtPtr s = Make(StmtKind::Call);
    s->target = Target();
    // The first = after the target makes the statement an assignment; a later one, as in a = b =
    // c, is read by Expression and compares.
    if (IsOp("=")) {
      Next();
      s->kind = StmtKind::Assign;
      s->value = Expression();
      return s;
    }
    // Else must end the statement here, since in a line If it follows directly: If a Then Foo Else
    // Bar.
    if (IsEnd() || IsWord("else")) return s;
    // Arguments without parentheses; an empty place is an omitted argument.
    for (;;) {
      // Foo 1,,2 gives 1, nothing, 2, and Foo 1, gives 1 and nothing. A comma at the very end
      // therefore adds one more empty place.
      if (IsOp(",")) {
        s->args.push_back(nullptr);
        Next();
        if (IsEnd()) s->args.push_back(nullptr);
        continue;
      }
      if (IsEnd() || IsWord("else")) break;
      s->args.push_back(Expression());
      if (!IsOp(",")) break;
      Next();
      if (IsEnd()) s->args.push_back(nullptr);
    }
    return s;
  }

  StmtPtr IfStatement() {
    StmtPtr s = Make(StmtKind::If);
    Next();
    s->conditions.push_back(Expression());
    Expect("then", 1017);
    // What follows Then decides the form: a line's end opens a block that needs End If, anything
    // else is a line If.
    if (!IsLineEnd()) {
      // A line If: statements up to the line's end, with an optional Else part.
      if (Cur().kind == TokenKind::EndOfStatement) Next();
      s->blocks.push_back(LineStatements());
      if (Accept("else")) s->blocks.push_back(LineStatements());
      // End If is optional after a line If. Both words were just checked, so stepping over two
      // tokens cannot pass the end of the text.
      if (IsWord("end") && IsWordAt(1, "if")) m_pos += 2;
      return s;
    }
    s->blocks.push_back(BlockUntil({"elseif", "else", "end"}));
    while (Accept("elseif")) {
      s->conditions.push_back(Expression());
      Expect("then", 1017);
      s->blocks.push_back(BlockUntil({"elseif", "else", "end"}));
    }
    // One block more than there are conditions is how the interpreter recognises an Else part.
    if (Accept("else")) s->blocks.push_back(BlockUntil({"end"}));
    Expect("end", 1014);
    Expect("if", 1012);
    return s;
  }

  Block LineStatements() {
    Block block;
    // A line If inside another takes the nearest Else for itself, because this loop stops at Else
    // and the inner IfStatement accepts it first.
    while (!IsLineEnd() && !IsWord("else") && !(IsWord("end") && IsWordAt(1, "if"))) {
      block.push_back(InlineStatement());
      if (Cur().kind == TokenKind::EndOfStatement && !Cur().text.empty()) Next();
    }
    return block;
  }

  StmtPtr ForStatement() {
    Next();
    if (Accept("each")) {
      StmtPtr s = Make(StmtKind::ForEach);
      // The loop variable must be a plain name; a member or an array element is not accepted.
      s->target = NameExpr();
      Expect("in", 1002);
      s->value = Expression();
      s->body = BlockUntil({"next"});
      Expect("next", 1020);
      if (Cur().kind == TokenKind::Identifier) Next();
      return s;
    }
    StmtPtr s = Make(StmtKind::For);
    s->target = NameExpr();
    ExpectOp("=", 1011);
    s->value = Expression();
    Expect("to", 1013);
    s->limit = Expression();
    if (Accept("step")) s->step = Expression();
    s->body = BlockUntil({"next"});
    Expect("next", 1020);
    if (Cur().kind == TokenKind::Identifier) Next();
    return s;
  }

  StmtPtr DoStatement() {
    StmtPtr s = Make(StmtKind::Do);
    Next();
    if (IsWord("while") || IsWord("until")) {
      s->until = IsWord("until");
      Next();
      s->value = Expression();
    }
    s->body = BlockUntil({"loop"});
    Expect("loop", 1019);
    // The condition may stand at the top or at the bottom. If there was one at the top, a second
    // one after Loop stays unread and fails as text behind the statement.
    if (!s->value && (IsWord("while") || IsWord("until"))) {
      s->until = IsWord("until");
      s->testAtEnd = true;
      Next();
      s->value = Expression();
    }
    return s;
  }

  StmtPtr WhileStatement() {
    StmtPtr s = Make(StmtKind::While);
    Next();
    s->value = Expression();
    s->body = BlockUntil({"wend"});
    Expect("wend", 1018);
    return s;
  }

  StmtPtr SelectStatement() {
    StmtPtr s = Make(StmtKind::Select);
    Next();
    Expect("case", 1021);
    s->value = Expression();
    EndOfStatement();
    while (Accept("case")) {
      CaseClause clause;
      // Case Else leaves the list of tests empty, which the interpreter takes as a match for any
      // value.
      if (!Accept("else")) {
        do {
          CaseClause::Test test;
          if (Accept("is")) {
            if (Cur().kind != TokenKind::Operator || Cur().text == "(" || Cur().text == ",") Fail(1002, "Syntax error");
            test.is = Cur().text;
            test.code = OpFromText(test.is);
            if (test.code == Op::None) Fail(1002, "Syntax error");
            Next();
          }
          test.value = Expression();
          // To belongs to a plain value only. Case 1 To 5, 9 gives two tests: a range with an
          // upper end and a single value.
          if (test.is.empty() && Accept("to")) test.upper = Expression();
          clause.tests.push_back(std::move(test));
        } while (IsOp(",") && (Next(), true));
      }
      clause.body = BlockUntil({"case", "end"});
      s->cases.push_back(std::move(clause));
    }
    Expect("end", 1014);
    Expect("select", 1022);
    return s;
  }

  StmtPtr ExitStatement() {
    StmtPtr s = Make(StmtKind::Exit);
    Next();
    if (!(IsWord("do") || IsWord("for") || IsWord("sub") || IsWord("function") || IsWord("property"))) {
      Fail(1002, "Syntax error");
    }
    s->what = Cur().lower;
    Next();
    return s;
  }

  StmtPtr OnErrorStatement() {
    StmtPtr s = Make(StmtKind::OnError);
    Next();
    Expect("error", 1002);
    if (Accept("resume")) {
      Expect("next", 1002);
      s->resumeNext = true;
      return s;
    }
    Expect("goto", 1002);
    // GoTo takes the number 0 and nothing else, since jumps to labels do not exist. The node's
    // resumeNext then stays as Make left it.
    if (Cur().kind != TokenKind::Number || Cur().value.IntValue() != 0) Fail(1002, "Syntax error");
    Next();
    return s;
  }

  StmtPtr WithStatement() {
    StmtPtr s = Make(StmtKind::With);
    Next();
    s->target = Expression();
    s->body = BlockUntil({"end"});
    Expect("end", 1014);
    Expect("with", 1002);
    return s;
  }

  StmtPtr RandomizeStatement() {
    StmtPtr s = Make(StmtKind::Randomize);
    Next();
    if (!IsEnd()) s->value = Expression();
    return s;
  }

  // ---- expressions

  ExprPtr MakeExpr(ExprKind kind) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = Cur().line;
    return e;
  }

  ExprPtr NameExpr() {
    ExprPtr e = MakeExpr(ExprKind::Name);
    e->name = Identifier(&e->lower);
    return e;
  }

  ExprPtr Combine(ExprKind kind, std::string op, ExprPtr left, ExprPtr right) {
    ExprPtr e = MakeExpr(kind);
    // The text "-" stands for Subtract in OpFromText, so the sign has to be picked out here.
    // Member and Index nodes pass an empty text and get no operator.
    e->code = kind == ExprKind::Unary && op == "-" ? Op::Negate : OpFromText(op);
    e->op = std::move(op);
    // The height comes from the taller child, so it is known at once without walking the tree.
    e->height = 1 + std::max(left ? left->height : 0, right ? right->height : 0);
    if (e->height > kMaxExprHeight) Fail(1002, "Expression too complex");
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
  }

  // The target of a statement: a name or leading-dot member with member and argument suffixes.
  // A parenthesis after a blank starts the arguments instead ("MsgBox (a) & b").
  ExprPtr Target(bool statement = true) {
    ExprPtr e;
    // A leading dot gives a Member without a left side, which means the object of the enclosing
    // With.
    if (Cur().kind == TokenKind::Dot) {
      Next();
      e = MakeExpr(ExprKind::Member);
      e->name = MemberName(&e->lower);
    } else {
      e = NameExpr();
    }
    return Suffixes(std::move(e), statement);
  }

  std::string MemberName(std::string* lower) {
    // After a dot any word is a member name, keywords included (.End, .Loop, .Select).
    if (Cur().kind != TokenKind::Identifier) Fail(1010, "Expected identifier");
    std::string name = Cur().text;
    *lower = Cur().lower;
    Next();
    return name;
  }

  ExprPtr Suffixes(ExprPtr e, bool statement) {
    for (;;) {
      // A dot after a blank is no suffix. In MsgBox .Name it starts a new operand, the With
      // object's member, instead of reading Name from MsgBox.
      if (Cur().kind == TokenKind::Dot && !Cur().spaceBefore) {
        Next();
        ExprPtr m = Combine(ExprKind::Member, "", std::move(e), nullptr);
        m->name = MemberName(&m->lower);
        e = std::move(m);
        continue;
      }
      if (IsOp("(") && !(statement && Cur().spaceBefore)) {
        Nest nest(*this);
        Next();
        ExprPtr call = Combine(ExprKind::Index, "", std::move(e), nullptr);
        ArgumentList(call->args);
        ExpectOp(")", 1006);
        e = std::move(call);
        continue;
      }
      return e;
    }
  }

  void ArgumentList(std::vector<ExprPtr>& args) {
    if (IsOp(")")) return;
    for (;;) {
      // Called behind the opening parenthesis and leaves the closing one unread. f(,2) gives an
      // empty place and 2, f(1,) gives 1 and an empty place, f() gives no argument at all.
      if (IsOp(",") || IsOp(")")) {
        args.push_back(nullptr);
      } else {
        args.push_back(Expression());
      }
      if (!IsOp(",")) return;
      Next();
    }
  }

  ExprPtr Expression() {
    Nest nest(*this);
    return Imp();
  }

  using Level = ExprPtr (Parser::*)();
  // One level of left-associative operators: next reads the tighter-binding operands, and each
  // round makes the tree so far the left side of a new node. So 10 - 4 - 3 becomes (10 - 4) - 3,
  // which is 3.
  ExprPtr Chain(Level next, std::initializer_list<const char*> words, std::initializer_list<const char*> ops) {
    ExprPtr left = (this->*next)();
    for (;;) {
      std::string op;
      for (const char* w : words) {
        if (IsWord(w)) op = w;
      }
      for (const char* o : ops) {
        if (IsOp(o)) op = o;
      }
      if (op.empty()) return left;
      Next();
      left = Combine(ExprKind::Binary, op, std::move(left), (this->*next)());
    }
  }

  ExprPtr Imp() { return Chain(&Parser::Eqv, {"imp"}, {}); }
  ExprPtr Eqv() { return Chain(&Parser::Xor, {"eqv"}, {}); }
  ExprPtr Xor() { return Chain(&Parser::Or, {"xor"}, {}); }
  ExprPtr Or() { return Chain(&Parser::And, {"or"}, {}); }
  ExprPtr And() { return Chain(&Parser::Not, {"and"}, {}); }
  // Binds looser than comparisons and tighter than And: Not a = b is Not (a = b). It calls itself
  // so that Not Not a works.
  ExprPtr Not() {
    if (!IsWord("not")) return Comparison();
    Nest nest(*this);
    Next();
    return Combine(ExprKind::Unary, "not", Not(), nullptr);
  }
  ExprPtr Comparison() { return Chain(&Parser::Concat, {"is"}, {"=", "<>", "<", ">", "<=", ">="}); }
  ExprPtr Concat() { return Chain(&Parser::Additive, {}, {"&"}); }
  ExprPtr Additive() { return Chain(&Parser::Modulo, {}, {"+", "-"}); }
  ExprPtr Modulo() { return Chain(&Parser::IntDivide, {"mod"}, {}); }
  ExprPtr IntDivide() { return Chain(&Parser::Multiplicative, {}, {"\\"}); }
  ExprPtr Multiplicative() { return Chain(&Parser::Negation, {}, {"*", "/"}); }
  // The sign takes the whole power behind it, so -2 ^ 2 is -(2 ^ 2), which is -4. A plus sign
  // leaves no node.
  ExprPtr Negation() {
    if (!IsOp("-") && !IsOp("+")) return Power();
    Nest nest(*this);
    std::string op = Cur().text;
    Next();
    ExprPtr operand = Negation();
    if (op == "+") return operand;
    return Combine(ExprKind::Unary, "-", std::move(operand), nullptr);
  }
  ExprPtr Power() {
    ExprPtr left = Primary();
    // Powers group from the left: 2 ^ 3 ^ 2 is 8 ^ 2, which is 64. A signed exponent goes through
    // Negation, because Primary accepts no sign: 2 ^ -1.
    while (IsOp("^")) {
      Next();
      ExprPtr right;
      if (IsOp("-") || IsOp("+")) {
        right = Negation();
      } else {
        right = Primary();
      }
      left = Combine(ExprKind::Binary, "^", std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr Primary() {
    // The reference stays good after Next, because the token list does not change during parsing.
    const Token& t = Cur();
    switch (t.kind) {
      case TokenKind::Number:
      case TokenKind::String:
      case TokenKind::Date: {
        ExprPtr e = MakeExpr(ExprKind::Literal);
        e->value = t.kind == TokenKind::String ? Variant(t.text) : t.value;
        Next();
        return e;
      }
      case TokenKind::Dot: {
        Next();
        ExprPtr e = MakeExpr(ExprKind::Member);
        e->name = MemberName(&e->lower);
        return Suffixes(std::move(e), false);
      }
      case TokenKind::Operator:
        if (t.text == "(") {
          Nest nest(*this);
          Next();
          ExprPtr inner = Expression();
          ExpectOp(")", 1006);
          // A parenthesised value is a value: it is never passed by reference.
          return Combine(ExprKind::Unary, "()", std::move(inner), nullptr);
        }
        break;
      case TokenKind::Identifier: {
        if (t.lower == "nothing") {
          Next();
          return MakeExpr(ExprKind::Nothing);
        }
        if (t.lower == "true" || t.lower == "false") {
          ExprPtr e = MakeExpr(ExprKind::Literal);
          e->value = Variant::Bool(t.lower == "true");
          Next();
          return e;
        }
        if (t.lower == "empty" || t.lower == "null") {
          ExprPtr e = MakeExpr(ExprKind::Literal);
          if (t.lower == "null") e->value = Variant::Null();
          Next();
          return e;
        }
        if (t.lower == "new" && Ahead(1).kind == TokenKind::Identifier) {
          Next();
          ExprPtr e = MakeExpr(ExprKind::New);
          e->name = Identifier(&e->lower);
          return e;
        }
        // A reserved word cannot begin an operand; leaving the switch leads to the error at its
        // end.
        if (IsReserved(t.lower)) break;
        return Suffixes(NameExpr(), false);
      }
      default:
        break;
    }
    Fail(1023, "Expected expression");
  }

public:
  // One expression and nothing after it.
  ExprPtr WholeExpression() {
    // The text of Eval is read as a value throughout, so x = 1 compares and does not assign.
    SkipEnds();
    ExprPtr e = Expression();
    SkipEnds();
    if (!AtEnd()) Fail(1025, "Expected end of statement");
    return e;
  }

private:
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  int m_nesting = 0;
};

}  // namespace

Module Parse(const std::string& source) {
  std::vector<Token> tokens;
  try {
    tokens = Tokenize(source);
  } catch (const LexError& error) {
    // Lexer faults are turned into the parser's own error type, so callers have a single exception
    // to catch.
    throw SyntaxError{1002, error.message, error.line};
  }
  return Parser(std::move(tokens)).Run();
}

ExprPtr ParseExpression(const std::string& source) {
  std::vector<Token> tokens;
  try {
    tokens = Tokenize(source);
  } catch (const LexError& error) {
    throw SyntaxError{1002, error.message, error.line};
  }
  return Parser(std::move(tokens)).WholeExpression();
}

}  // namespace kesto::vbs
