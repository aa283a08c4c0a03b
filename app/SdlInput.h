#pragma once
// Input of a windowed run: SDL2 mouse and finger events become the view's
// touches (the mouse is finger 0), closing the window ends the application,
// minimising and restoring it send it to the background and back.
// Main thread only (SDL's event queue).

namespace engine {
class Application;
}

namespace app {

// Handles every pending SDL event.
void pumpSdlInput(engine::Application& application);

} // namespace app
