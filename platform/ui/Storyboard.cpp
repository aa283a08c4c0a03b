/*
 * Keeps two maps from names to factories, one for controllers and one for views. Registering
 * stores a factory, and each load calls it again, so the factory decides whether the result is
 * new.
 */
#include "platform/ui/Storyboard.h"

#include "engine/foundation/Log.h"

#include <map>

namespace platform::ui {

namespace {

std::map<std::string, Storyboard::Factory>& scenes() {
    // Built on first use, so static initialisers in other files can register in whatever order
    // they run.
    static std::map<std::string, Storyboard::Factory> map;
    return map;
}

std::map<std::string, Nib::Factory>& nibs() {
    static std::map<std::string, Nib::Factory> map;
    return map;
}

} // namespace

void Storyboard::registerController(const std::string& board, const std::string& identifier, Factory factory) {
    // The newline keeps pairs such as "a" + "bc" and "ab" + "c" apart. Registering the same pair
    // again replaces the factory.
    scenes()[board + "\n" + identifier] = std::move(factory);
}

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& board, const std::string& identifier) {
    auto it = scenes().find(board + "\n" + identifier);
    FAIL_IF(it == scenes().end() || !it->second, nullptr, "no scene '%s' in the storyboard '%s'", identifier.c_str(),
            board.c_str());
    return it->second();
}

void Nib::registerNib(const std::string& name, Factory factory) { nibs()[name] = std::move(factory); }

std::shared_ptr<View> Nib::load(const std::string& name) {
    auto it = nibs().find(name);
    // An empty factory counts as missing, because calling an empty std::function throws.
    FAIL_IF(it == nibs().end() || !it->second, nullptr, "no interface file '%s'", name.c_str());
    auto objects = it->second();
    FAIL_IF(objects.empty(), nullptr, "the interface file '%s' holds no view", name.c_str());
    return objects.back();
}

} // namespace platform::ui
