#pragma once
// Everything the script engine must do around each start and cleanup: the
// class-registry and release-pool hooks and the 20 binding registration
// callbacks. Called before every start (hooks and callbacks are one-shot).
// Main thread only.

void jsb_register_all_modules();
