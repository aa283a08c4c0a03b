// A bound call that writes into an object the script handed in (a point to
// receive a hit, a module's object) makes the script's own assignment: a
// write the object refuses, or a setter that throws, throws in the script
// when the call returns, as a browser's binding does; the call's result is
// not seen, and the writes after the refused one are not made.

#include "EngineFixture.h"

#include "engine/script-engine/BindingFrame.h"

namespace {

// writeXY(target, value): target.x = value, then target.y = value; "done".
bool writeXY(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    SE_CHECK_ARG(s.args()[0].isObject());
    se::Object* target = s.args()[0].asObject();
    if (target->setProperty("x", s.args()[1])) target->setProperty("y", s.args()[1]);
    s.rval().assignString("done");
    return true;
}
SE_BIND_FUNC(writeXY)

class BoundCallError : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        global->setFunctionProperty("writeXY", SE_FRAME(writeXY));
    }
};

TEST_F(BoundCallError, ARefusedWriteThrowsInTheCallingScript) {
    eval("var calls = [];"
         "function Point() { this._x = 0; }"
         "Object.defineProperty(Point.prototype, 'x', {get: function () { return this._x; },"
         "    set: function (v) { calls.push('x ' + v); this._x = v; }});"
         "function outcome(target) {"
         "    try { return writeXY(target, 5) + ' ' + JSON.stringify(target); }"
         "    catch (e) { return e.name + ' ' + JSON.stringify(target); }"
         "}");
    const struct {
        const char* target;
        const char* outcome;
    } cases[] = {
        {"{}", "done {\"x\":5,\"y\":5}"},
        {"Object.seal({x: 0, y: 0})", "done {\"x\":5,\"y\":5}"},
        {"new Point()", "done {\"_x\":5,\"y\":5}"},
        {"Object.freeze({x: 0, y: 0})", "TypeError {\"x\":0,\"y\":0}"},
        {"Object.defineProperty({}, 'x', {get: function () { return 0; }, enumerable: true})",
         "TypeError {\"x\":0}"},
        {"Object.defineProperty({}, 'x', {set: function () { throw new RangeError('no'); }})", "RangeError {}"},
        {"Object.freeze(Object.defineProperty({x: 0}, 'y', {value: 0, enumerable: true}))",
         "TypeError {\"x\":0,\"y\":0}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(evalString(std::string("outcome(") + c.target + ")"), c.outcome);
    }
    EXPECT_EQ(evalString("calls.join()"), "x 5");
}

// Uncaught, it reaches the script's error handler like any error of the
// script's own, once.
TEST_F(BoundCallError, AnUncaughtOneIsReportedOnce) {
    int reports = 0;
    std::string message;
    engine->setExceptionCallback([&](const char*, const char* text, const char*) {
        ++reports;
        message = text;
    });
    captureStderr([&] { EXPECT_FALSE(engine->evalString("writeXY(Object.freeze({}), 1);", -1, nullptr, "t.js")); });
    engine->setExceptionCallback(nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_NE(message.find("TypeError"), std::string::npos) << message;
}

} // namespace
