#pragma once
// Interface files by name: a registry of factories standing in for the
// device's storyboards and nibs. Each screen registers its layout, written in
// code, under the names the interface files have ("OVUserShow" with its
// controller identifiers, nib names after their view classes); loading
// answers what loading the file would. A name nobody registered gives null
// with a log line.
//
// Threads: registration at static-init time or on the main thread; loading
// on the main thread.

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Storyboard {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;
    static void registerController(const std::string& board, const std::string& identifier, Factory factory);
    // A new controller of the board's scene with that identifier, or null.
    static std::shared_ptr<ViewController> instantiate(const std::string& board, const std::string& identifier);
};

class Nib {
public:
    // The top-level objects of the file, in file order.
    using Factory = std::function<std::vector<std::shared_ptr<View>>()>;
    static void registerNib(const std::string& name, Factory factory);
    // The last top-level view of the named file, or null.
    static std::shared_ptr<View> load(const std::string& name);
};

} // namespace platform::ui
