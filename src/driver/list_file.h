// The data-table list file of -l and -c: every named table with its interval and one line per field
// element, with the element's indexes and units.
#pragma once

// Writes the list file `name` beside the program. When it cannot be created, reports so and ends the
// compile as failed.
void WriteListFile(const char* name);
