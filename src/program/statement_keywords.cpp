#include "program/statement_keywords.h"

#include "base/clock.h"
#include "statements/executors.h"
#include "statements/handlers/statement_keywords.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "program/program_services.h"

// Public, Dim, Const, Alias, Units and the other declarations take effect while pass 1 reads them, and
// EndProg, ConstTable and the structure-type bounds are handled by other statements: nothing to run.
LoggerAddr DeclarationNoOp(uint32_t*) { return 0; }

LoggerAddr CompileExpr(uint32_t* header) {
  uint32_t word = header[1];
  auto* r = NewRecord<ExprRecord>(kExecutorExpression);
  bool arrayForm = (word & kParamMultiElement) != 0;
  int32_t count = arrayForm ? static_cast<int32_t>(header[2]) : 0;
  // A statement that named a Table.Field before the tables existed is compiled now, in its form.
  if ((word & (kParamNotConstant | kParamDeferred)) == (kParamNotConstant | kParamDeferred)) {
    gMultiElementAllowed = gArrayFormStatement = arrayForm;
    gMultiElementCount = 0;
    GetParam(&r->code, word);
    if (arrayForm && gElementSeen) count = gMultiElementCount;
    gMultiElementAllowed = gArrayFormStatement = false;
  } else {
    r->code = CodeBlockEntry(static_cast<int32_t>(word & kParamBlockIndexMask));
  }
  if (arrayForm) {
    r->count = count;
    r->executor = kExecutorExpressionSwath;
  }
  return AddrOf(r);
}

LoggerAddr ExecExpression(LoggerAddr record) {
  const auto* r = HostPtr<ExprRecord>(record);
  EvaluateExpression(r->code, 0, 0);
  return r->next;
}

LoggerAddr ExecExpressionSwath(LoggerAddr record) {
  const auto* r = HostPtr<ExprRecord>(record);
  int32_t& index = gRepetitionNumber[CurrentSequence()];
  index = 1;
  do {
    EvaluateExpression(r->code, 0, 0);
    index += 1;
  } while (index <= r->count);
  return r->next;
}
