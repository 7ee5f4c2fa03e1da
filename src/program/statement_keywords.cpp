// Expression statements and the declaration keywords whose work is done in pass 1.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// Public, Dim, Const, Alias, Units and the other declarations take effect while pass 1 reads them, and
// EndProg, ConstTable and the structure-type bounds are handled by other statements: nothing to run.
LoggerAddr DeclarationNoOp(uint32_t*) { return 0; }

LoggerAddr CompileExpr(uint32_t* header) { return ReportNotSupportedYet(header); }
