#pragma once
// The hand-written part of the engine module: PlistParser.getInstance and
// parse, the global sys.localStorage over the store "jsb.sqlite" in the
// writable path, and Device.getDeviceMotionValue. Registered at every
// script-engine start after the generated engine module. Main thread only.

namespace se {
class Object;
}

// Always true.
bool register_all_engine_manual(se::Object* global);
