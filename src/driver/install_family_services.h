// Puts the instruction families' own functions into the service tables of the floors below them
// (gFamilyServices, the instruction names of the memory log). The compile driver does it before a
// compile; a test that calls a lower floor alone does it first.
#pragma once

void InstallFamilyServices();
