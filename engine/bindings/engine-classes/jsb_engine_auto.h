#pragma once
// The bindings of the module "engine": the script classes "FileUtils",
// "Device" and "PlistParser" in the namespace object `jsb`. Registered at
// every script-engine start by register_all_engine. Main thread only.

namespace se {
class Class;
class Object;
}

extern se::Class* jsb_engine_FileUtils_class;
extern se::Object* jsb_engine_FileUtils_proto;
extern se::Class* jsb_engine_Device_class;
extern se::Object* jsb_engine_Device_proto;
extern se::Class* jsb_engine_SAXParser_class;
extern se::Object* jsb_engine_SAXParser_proto;

bool js_register_engine_FileUtils(se::Object* ns);
bool js_register_engine_Device(se::Object* ns);
bool js_register_engine_SAXParser(se::Object* ns);

// Reads (or makes) the global `jsb` and registers the classes above into it.
bool register_all_engine(se::Object* global);
