#pragma once
// Chromium's side of the WebGL pairs: the bench loops
// (tests/webgl/scenes/lib/bench-loops.js) timed on a page of headless
// Chromium, in several launches of a fresh browser. One launch's figures
// move with what that launch met (which CPUs its GPU process's threads
// spread over, whose memory releases then wait for every one of them), so
// a pair's baseline is read from all launches, each giving its own figure.
// Each launch runs on the quietest CPUs of the moment, as our side does,
// with the flags that keep a headless page's renderer at normal priority;
// the sprite mix counts only loops whose page thread ran undisturbed (the
// page's own probe of its CPU before and after each loop, as QuietCore
// gates ours).
// Main thread of the benchmarks; measured once per process, at first use.

#include "tests/webgl/scenes/ChromiumOracle.h"

#include "PairTurns.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace chromiumbench {

constexpr int kImmediateCalls = 50000;
constexpr int kSpriteCalls = 8000; // 1000 sprites of 8 calls
// A getActiveAttrib makes a record: some microseconds a call.
constexpr int kActiveInfoCalls = 10000;
// Loops of a launch: the first ones still run below Chromium's top JIT
// tier and are dropped; the rest come in groups, one per repetition of a
// side. The sprite mix (about 40 ms a loop, its GPU process's draws) gets
// fewer groups so that the launches stay within the run's budget.
constexpr int kWarmUpLoops = 5;
constexpr int kLoopsPerGroup = 5;
constexpr int kImmediateGroups = 8;
constexpr int kSpriteGroups = 4;
// Separate browser processes per run; a pair's baseline is the median of
// their figures (bench/README.md says why the median).
constexpr int kLaunches = 7;
// The page's quiet gate, for the sprite mix only: with a probe between the
// immediate loops (4 ms each) their launches' figures spread more, not less
// (launch to launch 11-18 % against 1-14 % ungated, at a load of 9).
// Probe passes (about 3 ms, so that the page clock's
// 0.1 ms steps stay small beside it), the probe time above the page's
// fastest that still counts as undisturbed (wider than QuietCore's, for the
// clock's steps and the jitter it adds), and the milliseconds of disturbed
// loops a loop name may make again before its loops count as they come.
constexpr int kProbePasses = 2000;
constexpr double kQuietTolerance = 0.15;
constexpr int kPatienceMs = 400;
// Its renderer's main thread, its GPU process's main thread, the rest.
constexpr size_t kCpus = 3;

inline int callsFor(const std::string& loop) {
    return loop == "sprite_mix" ? kSpriteCalls : loop == "getActiveAttrib" ? kActiveInfoCalls : kImmediateCalls;
}

inline int groupsFor(const std::string& loop) { return loop == "sprite_mix" ? kSpriteGroups : kImmediateGroups; }

inline const char* const kLoops[] = {"uniform4f", "bindTexture", "bufferSubData", "getActiveAttrib", "sprite_mix"};

// A headless page counts as a background one: its renderer would run at a
// lower priority, and its timers and field trials would differ between
// launches.
inline const std::vector<std::string> kTimingFlags = {
    "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows", "--disable-field-trial-config"};

// One launch: ns per call of each timed loop, warm-ups dropped, in order.
using LaunchLoops = std::map<std::string, std::vector<double>>;
// One launch: the share of each loop's runs made again (disturbed).
using LaunchRedone = std::map<std::string, double>;

struct Figures {
    std::string error;
    std::vector<LaunchLoops> launches;
    std::vector<LaunchRedone> redone; // one per launch
};

inline std::vector<std::string> loopScripts() {
    const std::string dir = ChromiumOracle::scenesDir() + "/lib/";
    return {ChromiumOracle::readFile(dir + "prelude.js"), ChromiumOracle::readFile(dir + "bench-loops.js")};
}

inline std::string pageScript() {
    std::string counts, runs;
    for (const char* loop : kLoops) {
        const std::string sep = counts.empty() ? "" : ", ";
        counts += sep + loop + ": " + std::to_string(callsFor(loop));
        runs += sep + loop + ": " + std::to_string(kWarmUpLoops + kLoopsPerGroup * groupsFor(loop));
    }
    return "function chromiumBenchPage() { var c = document.createElement('canvas'); c.width = 64; c.height = 64;"
           "  var ctx = c.getContext('webgl', { antialias: false, premultipliedAlpha: false,"
           "                                    preserveDrawingBuffer: true });"
           "  if (!ctx) throw new Error('no WebGL context');"
           "  return benchMeasure(ctx, adaptWebGL(ctx), { " +
           counts + " }, { " + runs + " }, { names: ['sprite_mix'], passes: " + std::to_string(kProbePasses) +
           ", tolerance: " + std::to_string(kQuietTolerance) + ", patienceMs: " + std::to_string(kPatienceMs) +
           " }); }";
}

// Reads one launch's page output into `loops`; false with `error` set.
inline bool readLaunch(const std::string& text, LaunchLoops* loops, LaunchRedone* redone, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("error") || !doc["error"].IsInt()) {
        *error = "unreadable page output";
        return false;
    }
    if (doc["error"].GetInt() != 0) {
        *error = "Chromium's loops left GL error " + std::to_string(doc["error"].GetInt());
        return false;
    }
    for (const char* loop : kLoops) {
        if (!doc.HasMember(loop) || !doc[loop].IsArray()) {
            *error = std::string("no loop times for ") + loop;
            return false;
        }
        int k = 0;
        for (auto& v : doc[loop].GetArray())
            if (k++ >= kWarmUpLoops) (*loops)[loop].push_back(v.GetDouble());
        if (doc.HasMember("redone") && doc["redone"].IsObject() && doc["redone"].HasMember(loop) &&
            doc["redone"][loop].IsNumber())
            (*redone)[loop] = doc["redone"][loop].GetDouble();
    }
    return true;
}

inline const Figures& figures() {
    static const Figures measured = [] {
        Figures f;
        std::vector<std::string> scripts = loopScripts();
        scripts.push_back(ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/webgl-adapter.js"));
        scripts.push_back(pageScript());
        for (int launch = 0; launch < kLaunches; ++launch) {
            std::string text;
            {
                pairturns::PinnedThread pinned(pairturns::quietestCpus(kCpus));
                text = ChromiumOracle::evaluate(scripts, "chromiumBenchPage()", &f.error, 180, kTimingFlags);
            }
            LaunchLoops loops;
            LaunchRedone redone;
            if (text.empty() || !readLaunch(text, &loops, &redone, &f.error)) {
                f.launches.clear();
                return f;
            }
            f.launches.push_back(std::move(loops));
            f.redone.push_back(std::move(redone));
        }
        return f;
    }();
    return measured;
}

// A launch's loops of `loop` in groups of kLoopsPerGroup.
inline std::vector<std::vector<double>> groups(const LaunchLoops& launch, const std::string& loop) {
    std::vector<std::vector<double>> out;
    auto found = launch.find(loop);
    if (found == launch.end()) return out;
    const std::vector<double>& times = found->second;
    for (size_t i = 0; i + kLoopsPerGroup <= times.size(); i += kLoopsPerGroup)
        out.emplace_back(times.begin() + long(i), times.begin() + long(i + kLoopsPerGroup));
    return out;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace chromiumbench
