// Opening addresses through the system with a table of installed schemes,
// and the web-image loader: placeholders first, the cache, refused
// addresses, and a view that asked again in the meantime.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WebImageLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace platform::ui;

// These tests run against process-wide state: the scheme table and opener of SystemURL, and the
// fetcher, decoder and cache of WebImageLoader, so each test resets what it uses both before and
// after. Fakes stand in for the browser and the network. The fake fetcher only queues its answers,
// which lets the test choose when a fetch ends, while the driver's settle() delivers what the
// loader has put off to a later turn.
TEST(UiSystem, SchemesAreNotInstalledUnlessSaidAndEveryAddressIsRecorded) {
    TestDriver driver;
    SystemURL::reset();
    EXPECT_TRUE(SystemURL::canOpenURL("https://127.0.0.1/download"));
    EXPECT_FALSE(SystemURL::canOpenURL("zorbBox://home"));
    EXPECT_FALSE(SystemURL::openURL("mqq://im/chat?uin=1")); // nothing installed, nothing opened
    // Installed in lower case and asked for as "zorbBox": the scheme is matched without regard to
    // case.
    SystemURL::setInstalledSchemes({"zorbbox"});
    EXPECT_TRUE(SystemURL::canOpenURL("zorbBox://home"));
    std::vector<std::string> handed;
    SystemURL::setOpener([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    EXPECT_FALSE(SystemURL::openURL("zorbBox://home")); // only http and https go to the opener
    EXPECT_TRUE(SystemURL::openURL("https://127.0.0.1/download?sign=1"));
    EXPECT_EQ(handed, std::vector<std::string>{"https://127.0.0.1/download?sign=1"});
    // Refused attempts count too: mqq, zorbBox and https make three. The canOpenURL questions are
    // not recorded.
    EXPECT_EQ(SystemURL::opened().size(), 3u);
    SystemURL::reset();
}

TEST(UiSystem, WebImagesShowThePlaceholderThenTheImageAndAreCached) {
    TestDriver driver;
    WebImageLoader::reset();
    std::map<std::string, int> fetches;
    std::vector<std::function<void()>> pending;
    WebImageLoader::setFetcher([&](const std::string& url, std::function<void(bool, std::string)> done) {
        ++fetches[url];
        // The url is captured by copy because the answer runs after this call has returned and its
        // reference parameter is gone.
        pending.push_back([url, done] { done(url.find("/bad") == std::string::npos, "bytes of " + url); });
    });
    WebImageLoader::setDecoder([](const std::string& bytes) {
        // The 3x4 size tells a decoded image from the placeholder; null stands for bytes that
        // cannot be decoded.
        return bytes.find("broken") != std::string::npos ? nullptr : Image::fromColor(Color::white(), {3, 4});
    });
    auto placeholder = Image::fromColor(Color::gray());
    auto view = ImageView::create({0, 0, 10, 10});
    std::vector<std::string> errors;
    WebImageLoader::setImage(view, "http://127.0.0.1:1/a.png", placeholder,
                             [&](std::shared_ptr<Image>, const std::string& e) { errors.push_back(e); });
    EXPECT_EQ(view->image(), placeholder);
    WebImageLoader::setImage(view, "http://127.0.0.1:1/b.png", placeholder); // asked again: a's answer is dropped
    for (auto& p : pending) p();
    // Answers already given must not run again in the second loop below.
    pending.clear();
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (Size{3, 4}));
    // Cached: no second fetch, the answer on the next turn.
    auto button = Button::create();
    bool done = false;
    WebImageLoader::setImage(button, "http://127.0.0.1:1/b.png", ControlState::Selected, nullptr,
                             [&](std::shared_ptr<Image> image, const std::string&) { done = image != nullptr; });
    // Even a cached image is not delivered inside the call, so callers see the same order either
    // way.
    EXPECT_FALSE(done);
    driver.settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(fetches["http://127.0.0.1:1/b.png"], 1);
    EXPECT_TRUE(button->image(ControlState::Selected));
    // Failures and refused addresses complete with an error.
    for (const char* url : {"http://127.0.0.1:1/bad.png", "http://127.0.0.1:1/broken.png", "",
                            "https://img.example.invalid/x.png"})
        WebImageLoader::load(url, [&](std::shared_ptr<Image> image, const std::string& e) {
            EXPECT_FALSE(image);
            errors.push_back(e);
        });
    for (auto& p : pending) p();
    driver.settle();
    // The fetched pair comes first because its answers ran in the loop, while the two refused
    // addresses completed only in settle().
    EXPECT_EQ(errors, (std::vector<std::string>{"the image could not be fetched", "the image could not be decoded",
                                                "no address is configured", "the host is a placeholder (.invalid)"}));
    // count() is used since operator[] would insert the key it looks for.
    EXPECT_EQ(fetches.count(""), 0u);
    WebImageLoader::reset();
}
