// Sanitizer defaults for the WebGL tests (the environment still wins).
#if defined(__SANITIZE_ADDRESS__)
// Mesa's shader compiler leaks a few blocks per draw whose stacks cannot be
// unwound, so no suppression can name them; memory errors are still caught.
// apitrace's preloaded tracer comes ahead of the sanitizer runtime.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:verify_asan_link_order=0"; }
#endif
