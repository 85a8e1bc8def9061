#pragma once

// Sets the process up for the web engine with no display: the commands that
// load pages call it before the application object is made.
void PrepareHeadlessWebEngine();
