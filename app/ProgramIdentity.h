#pragma once

// Gives the application object the program's names and icon. Called once by
// main() right after the application object exists; tests call it too.
// No application display name is set: Qt would append it to the caption of
// every window and dialog, and the captions are exactly the program's own.
void ApplyProgramIdentity();
