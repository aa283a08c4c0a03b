#pragma once
// What the view layer gets from the engine, installed once at launch:
// `platform` cannot call engine/ or the shell, so the web-image loader's
// fetcher (the engine's HTTP client) and decoder (the engine's image
// decoders), and the opener of http and https addresses (the shell's, none
// in a run with CI set) are handed to it here.
//
// Threads: main thread.

namespace app {

void installViewLayerServices();

} // namespace app
