#pragma once

// The "check" command of sondera-catalogue: loads every engine of a
// catalogue file in the real web engine and says which still work. It needs
// a GUI application object (the web engine does), which the other commands
// do without, so it is told apart before any application object exists.

// True when the command on this command line is "check" (and no --help
// comes before it).
bool IsCheckCommand(int argc, char** argv);

// Runs the check command with an application object of its own; returns the
// exit status (0 every engine ok, 1 any not, 2 wrong usage or a file that
// cannot be read).
int RunCheckCommand(int argc, char** argv);
