/*
 * Declares pass 1, which the compile driver runs before the between-pass reset.
 */
#pragma once

void CompilePass1();
