#pragma once
// Two small bound classes that exercise every frame path: a
// reference-counted Counter (with a bound subclass LimitedCounter) and a
// Point that is not reference counted. Installed as "sample.Counter",
// "sample.LimitedCounter", "sample.Point" and "sample.Bare" (a class
// without constructor). Main thread only.

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/foundation/Ref.h"
#include "engine/script-engine/Value.h"

#include <map>
#include <string>

namespace se {
class Class;
class Object;
} // namespace se

namespace sample {

class Counter : public engine::Ref {
public:
    explicit Counter(int value);
    ~Counter() override;

    int id;
    int value;
    int limit = 0;
    // A script function kept past the call that handed it over.
    se::Value callback;
    // The same, held the shared way: tied to this counter's script object.
    jsb::ScriptOwnerLife life;
    jsb::ScriptCallback listener;
};

struct Point {
    double x = 0;
    double y = 0;
};

// What the natives and finalizers saw, for the tests.
struct Record {
    std::map<int, int> counterDestroyed;  // id -> destructor runs
    std::map<const Point*, int> pointsDeleted;
    int finalizersRun = 0;
    bool collectingSeenInFinalizer = true;
    int liveCounters = 0;
};
Record& record();
void resetRecord();

// The singleton Point that scripts reach through Point.origin(); never deleted.
Point* origin();

// Registers the classes under the object "sample" of ns.
bool registerSampleClasses(se::Object* ns);

extern se::Class* counterClass;
extern se::Class* limitedCounterClass;
extern se::Class* pointClass;
extern se::Class* bareClass;

} // namespace sample
