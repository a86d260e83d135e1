#pragma once

// The program's print wizards. Registration by static initialisers in the
// program's library would be dropped by the linker (nothing refers to the
// wizard units), so the program start registers them here, before the
// Wizards menu and the start-up dialog list them.

// Registers every print wizard of the program; calling it again changes
// nothing.
void RegisterPrintWizards();
