// Registration functions of modules not built yet: each registers nothing
// and lets the start go on. Weak, so that the module's own definition
// replaces its placeholder as soon as that module is linked.

#include "app/RegistrationCallbacks.h"

#define PLACEHOLDER(name) \
    __attribute__((weak)) bool name(se::Object*) { return true; }

PLACEHOLDER(jsb_register_global_variables)
PLACEHOLDER(JSB_register_opengl)
