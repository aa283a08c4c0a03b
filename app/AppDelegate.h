#pragma once
// This game's application: its launch prepares the script engine (file
// access, crash reporting, every binding module), starts it and runs
// "jsb-adapter/jsb-builtin.js" and then "main.js". Every launch after the
// first is a restart of the game: the game-box SDK is told first, so what
// the game before asked of it (a payment) ends before the new game runs.
// Main thread only.

#include "engine/application/Application.h"

namespace app {

class AppDelegate : public engine::Application {
public:
    AppDelegate(int width, int height, engine::ApplicationSettings settings = {});
    ~AppDelegate() override;

    // False when the script engine does not start (a registration failed):
    // the start-up scripts are then not run; false too when "main.js" could
    // not be read (missing, empty, or a ".jsc" that does not decrypt), so
    // that a game that never ran ends as a failed start. A "main.js" that
    // throws has run: its exception is reported and counted.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Script exceptions reported since the process started (start-up scripts
    // included); a clean run has none.
    static int scriptExceptionCount();

private:
    int _launches = 0;
};

} // namespace app
