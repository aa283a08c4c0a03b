#pragma once
// Input of a windowed run: SDL2 mouse and finger events become touches (the
// mouse is finger 0) of the view layer's control under them, or else of the
// GL view (TouchRouting.h); typed text, input-method composition text and the
// editing keys (Backspace, Delete, arrows, Home, End, Return, Escape) go to
// the keyboard model's first responder; closing the window ends the application;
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
