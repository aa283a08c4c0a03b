#pragma once
// What one armature build (or replacement) has made: counted against the
// load budget of the data it starts from, with its child armatures.
// Internal to the factory. Main thread only.

#include <cstddef>
#include <string>
#include <utility>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "engine/foundation/LoadBudget.h"

namespace dragonBones {

struct BaseFactory::BuildCount {
    // `call` names the build in the refusal's line.
    BuildCount(const DragonBonesData* data, std::string call)
        : call(std::move(call)),
          budget(data ? data->fileBytes : 0, "armatures of \"" + (data ? data->name : std::string()) + "\"") {}
    // False (once refused, one log line) past the budget or the cap.
    bool take(std::size_t bytes, bool childArmature = false);

    std::string call;
    engine::LoadBudget budget;
    std::size_t childArmatures = 0;
    bool refused = false;
};

}  // namespace dragonBones
