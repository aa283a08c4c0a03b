#pragma once
// Input of a windowed run: SDL2 mouse and finger events become the view's
// touches (the mouse is finger 0), closing the window ends the application;
// focus lost and gained, hiding or minimising the window and showing or
// restoring it go to the system lifecycle (resign active, background,
// foreground, become active).
// Main thread only (SDL's event queue).

namespace engine {
class Application;
}

namespace app {

class SystemLifecycle;

// Handles every pending SDL event.
void pumpSdlInput(engine::Application& application, SystemLifecycle& lifecycle);

} // namespace app
