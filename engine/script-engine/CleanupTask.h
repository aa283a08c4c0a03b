#pragma once
// A function deferred until the release pool is next cleared: native release
// code that runs inside a finalizer (where no script call is allowed) defers
// its script-side work this way. Main thread only.

#include "engine/foundation/Ref.h"

#include <functional>

class CleanupTask : public engine::Ref {
public:
    static void deferToAutoreleasePool(const std::function<void()>& func);

    ~CleanupTask() override;

private:
    explicit CleanupTask(const std::function<void()>& func) : _func(func) {}

    std::function<void()> _func;
};
