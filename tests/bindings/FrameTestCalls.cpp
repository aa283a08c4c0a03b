// The successful paths of the frames: constructors with "_ctor", methods,
// accessors, static functions, bound and script subclasses, and the check
// of `this` and of native-pointer arguments against the class.

#include "FrameTestFixture.h"

#include "engine/script-engine/BindingFrame.h"

#include <string>

TEST_F(FrameTest, EveryFramePathOfBothClasses) {
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"var c = new sample.Counter(5); c.add(2)", "7"},
        {"c.value", "7"},
        {"c.value = 11; c.value", "11"},
        {"c.add3(1, 2.5, 3.5)", "18"},
        {"sample.Counter.liveCount()", "1"},
        {"var p = new sample.Point(3, 4); p.length()", "5"},
        {"p.x = 0; p.x + ',' + p.length()", "0,4"},
        {"sample.Point.origin() === sample.Point.origin()", "true"},
        // A bound subclass: its own functions, and the parent's on its objects.
        {"var l = new sample.LimitedCounter(3); l.add(3); l.isFull() + ',' + l.limit + ',' + l.value", "true,3,3"},
        {"c.valueOfCounter(l)", "3"},
        // Script subclasses: plain objects tied through "ctor".
        {"function Sub(v) { this.ctor(v); } Sub.prototype = Object.create(sample.Counter.prototype);"
         "var s = new Sub(40); s.add(2) + ',' + s.value + ',' + c.valueOfCounter(s)",
         "42,42,42"},
        {"function SubPoint() { this.ctor(6, 8); } SubPoint.prototype = Object.create(sample.Point.prototype);"
         "new SubPoint().length()",
         "10"},
        // A class extending the bound class gets its own prototype.
        {"class Twice extends sample.Counter { twice() { return this.value * 2; } } new Twice(21).twice()", "42"},
        // Called on the class prototype: undefined, and nothing printed.
        {"String(sample.Counter.prototype.add(1))", "undefined"},
    };
    for (const Case& c : cases) {
        std::string printed = capturedFailureLines([&] { EXPECT_EQ(display(c.script), c.expected) << c.script; });
        EXPECT_EQ(printed, "") << c.script;
    }
}

TEST_F(FrameTest, ScriptCtorRunsOnceWithTheConstructorArguments) {
    struct Case {
        const char* ctor;
        const char* expected;
    };
    const Case cases[] = {
        {"function(a) { calls.push(this.value + ':' + a + ':' + arguments.length); }", "4:4:1"},
        {"42", ""},
        {"'not a function'", ""},
    };
    eval("function Sub(v) { this.ctor(v); } Sub.prototype = Object.create(sample.Counter.prototype);");
    for (const Case& c : cases) {
        eval(std::string("sample.Counter.prototype._ctor = ") + c.ctor + ";");
        EXPECT_EQ(display("var calls = []; new sample.Counter(4); calls.join('|')"), c.expected) << c.ctor;
        EXPECT_EQ(display("calls = []; new Sub(4); calls.join('|')"), c.expected) << c.ctor;
    }
}

TEST_F(FrameTest, ThisMustBeOfTheClassOrASubclass) {
    eval("var c = new sample.Counter(1); var l = new sample.LimitedCounter(9); var p = new sample.Point(1, 1);"
         "function Sub() { this.ctor(2); } Sub.prototype = Object.create(sample.Counter.prototype);"
         "function SubPoint() { this.ctor(1, 2); } SubPoint.prototype = Object.create(sample.Point.prototype);"
         "var s = new Sub(); var sp = new SubPoint();"
         "var add = sample.Counter.prototype.add; var isFull = sample.LimitedCounter.prototype.isFull;");
    struct Case {
        const char* script;
        bool accepted;
    };
    const Case cases[] = {
        {"add.call(c, 1)", true},
        {"add.call(l, 1)", true},   // bound subclass
        {"add.call(s, 1)", true},   // script subclass, holder records Counter
        {"isFull.call(l)", true},
        {"add.call(p, 1)", false},  // another bound class
        {"add.call(sp, 1)", false}, // another class's script subclass
        {"add.call({}, 1)", false},
        {"add.call(Object.create(sample.Counter.prototype), 1)", false}, // inherits, never tied
        {"isFull.call(c)", false},  // parent object for a subclass function
        {"add.call(new sample.Bare(), 1)", false},
        {"add.call(undefined, 1)", false}, // the global object
    };
    for (const Case& c : cases) {
        std::string printed;
        se::Value result;
        printed = capturedFailureLines([&] { result = eval(c.script); });
        EXPECT_EQ(!result.isUndefined(), c.accepted) << c.script;
        EXPECT_EQ(printed.find("Invalid Native Object") != std::string::npos, !c.accepted) << c.script;
    }
    // The refused calls changed nothing.
    EXPECT_EQ(display("c.value + ',' + p.x"), "2,1");
}

// The frame's own check and the typed conversion accept and refuse the same
// arguments, a "ctor" script subclass among them.
TEST_F(FrameTest, NativePointerArgumentsAreClassChecked) {
    eval("var c = new sample.Counter(7); var l = new sample.LimitedCounter(2); l.add(5);"
         "function Sub() { this.ctor(9); } Sub.prototype = Object.create(sample.Counter.prototype);"
         "class Derived extends sample.Counter {}");
    for (const char* method : {"valueOfCounter", "valueOfCounterTyped"}) {
        SCOPED_TRACE(method);
        const std::string call = std::string("c.") + method + "(";
        EXPECT_EQ(display(call + "c)"), "7");
        EXPECT_EQ(display(call + "l)"), "5");
        EXPECT_EQ(display(call + "new Sub())"), "9");
        EXPECT_EQ(display(call + "new Derived(4))"), "4");
        for (const char* wrong : {"new sample.Point(1, 2)", "{}", "sample.Counter.prototype", "new sample.Bare()"}) {
            std::string printed =
                capturedFailureLines([&] { EXPECT_EQ(display("String(" + call + wrong + "))"), "undefined"); });
            EXPECT_NE(printed.find("Error processing arguments"), std::string::npos) << wrong;
        }
    }
}

TEST_F(FrameTest, SubclassCtorRefusesObjectsOfOtherBoundClasses) {
    eval("var p = new sample.Point(1, 2); var c = new sample.Counter(3);");
    for (const char* script : {"sample.Counter.prototype.ctor.call(p, 5)", "sample.Counter.prototype.ctor.call(c, 5)"}) {
        std::string printed = capturedFailureLines([&] { eval(script); });
        EXPECT_NE(printed.find("Invalid Native Object"), std::string::npos) << script;
    }
    EXPECT_EQ(display("p.x + ',' + c.value"), "1,3");
}
