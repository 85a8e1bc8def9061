#pragma once

// The web engine for the commands that load pages, with no display.

// Sets the process up before the application object is made: no display,
// no GPU, and, run as root, the sandbox off (which Chromium cannot start as
// root), said once on standard error, unless the user has set
// QTWEBENGINE_DISABLE_SANDBOX or put --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS.
void PrepareHeadlessWebEngine();

// Starts the web engine and loads a page of its own in it, so that an engine
// that cannot start is told apart from engines that do not answer. A
// failure, including one that would end the process (the engine exits or
// aborts while it starts), is one line of the tool's own on standard error
// and exit status 2: thrown as TFailure where it can be, else said and
// exited with at once.
void StartHeadlessWebEngine();

// What the commands that load engines' pages share.
class TArguments;
namespace pugi {
class xml_document;
}

// --jobs and --timeout, with the engine check's defaults.
struct TPageLoadLimits {
    int jobs = 0;
    int timeoutMs = 0;
};
TPageLoadLimits PageLoadLimits(const TArguments& args);

// Reads the catalogue of operand 0. One that cannot be read fails with exit
// status 2: nothing was loaded, which is not an engine failing.
void LoadCatalogueForPages(const TArguments& args, pugi::xml_document& doc);
