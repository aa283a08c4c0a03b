#pragma once
// Shared by the image-loading tests: a started engine over a scratch bundle,
// an engine scheduler that the test updates, image fixtures written by Pillow
// at test time, and ImageMagick's `rgba:` dumps as the reference pixels.

#include "FrameTestFixture.h"
#include "ScriptLoadingSupport.h"

#include "engine/bindings/core/jsb_image_loading.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace imagetest {

// Writes the fixtures into the directory argv[1]. Sizes are odd on purpose.
inline const char* kFixtureMaker = R"PY(
import base64, random, sys
from PIL import Image
root = sys.argv[1]
random.seed(7)
def picture(mode, w, h):
    im = Image.new(mode, (w, h))
    im.putdata([tuple((x * 7 + y * 3 + c * 50 + random.randint(0, 9)) % 256 if c < 3 else (x * 11 + y * 5) % 256
                      for c in range(len(mode)))
                for y in range(h) for x in range(w)])
    return im
rgba = picture('RGBA', 37, 23)
rgba.save(root + 'rgba.png')
rgb = picture('RGB', 29, 17)
rgb.save(root + 'rgb.png')
rgb.save(root + 'photo.jpg', quality=90)
rgb.save(root + 'rgb.tif')
rgb.save(root + 'rgb.tga')
rgba.save(root + 'alpha.webp', lossless=True)
rgb.save(root + 'lossy.webp', quality=80)
open(root + 'rgba.png.url', 'w').write('data:image/png;base64,' + base64.b64encode(open(root + 'rgba.png', 'rb').read()).decode())
open(root + 'notes.png', 'w').write('not an image')
if len(sys.argv) > 2:
    big = Image.frombytes("RGB", (512, 512), random.randbytes(512 * 512 * 3))
    big.save(root + 'big.png', compress_level=1)
)PY";

class ImageLoadingTest : public loadtest::ScriptBundleTest {
protected:
    void SetUp() override {
        scheduler = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler);
        loadtest::ScriptBundleTest::SetUp();
    }
    void TearDown() override {
        loadtest::ScriptBundleTest::TearDown();
        engine::setEngineScheduler(nullptr);
    }

    void makeFixtures(bool withBigImage = false) {
        std::vector<std::string> args{root};
        if (withBigImage) {
            args.push_back("big");
        }
        ASSERT_EQ(filetest::python(kFixtureMaker, args), 0);
    }

    // Updates the scheduler until done() holds; false after 30 s (a hang).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool pumpUntilDelivered() {
        return pumpUntil([] { return jsb_pending_image_load_count() == 0; });
    }

    void collectGarbage() { framespy::collectGarbageNow(engine->getContext()); }

    // The bytes of the typed array the script expression gives.
    std::vector<uint8_t> scriptBytes(const std::string& expression) {
        se::Value v = eval(expression);
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (!v.isObject() || !v.asObject()->getTypedArrayBytes(&bytes, &length)) {
            ADD_FAILURE() << expression << " is not a typed array";
            return {};
        }
        return std::vector<uint8_t>(bytes, bytes + length);
    }

    std::shared_ptr<engine::Scheduler> scheduler;
};

// ImageMagick's reading of the file as 8-bit RGBA.
inline std::vector<uint8_t> imageMagickRgba(const std::string& path, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {path, "-depth", "8", "rgba:-"});
    std::string out;
    EXPECT_EQ(filetest::run(argv, &out), 0) << path;
    return std::vector<uint8_t>(out.begin(), out.end());
}

// round(c × a / 255) on the colour bytes.
inline std::vector<uint8_t> premultiplied(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            rgba[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
        }
    }
    return rgba;
}

} // namespace imagetest
