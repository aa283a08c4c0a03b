#pragma once
// The script class "Downloader" of the `jsb` namespace over
// engine::network::Downloader: register_all_network_auto makes the class
// (constructor with optional hints, finalizer, the three callback setters);
// register_all_network_manual adds "createDownloadFileTask" to its
// prototype. Both run at every start of the script engine, in that order.
// Main thread only.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_network_Downloader_class;
extern se::Object* jsb_engine_network_Downloader_proto;

bool register_all_network_auto(se::Object* global);
bool register_all_network_manual(se::Object* global);
