/*
 * Finds the SDK's resources under one root: the override when it is set, else the engine's default
 * resource root. The bundle folder is looked for on disk at each call, so a new override takes
 * effect at once.
 */
#include "sdk/gamebox/shared/NSStringURLEncode.h"

#include "engine/files/FileUtils.h"

#include <filesystem>

// The SDK bundle's paths: the views load their images and interface files
// by them, and the shared record reads its configuration there.

namespace sdk::gamebox {

namespace {
constexpr const char* kBundleName = "DEROD.bundle";
std::string& bundleOverride() {
    static std::string path;
    return path;
}
} // namespace

std::string NSStringURLEncode::applicationBundlePath() {
    if (!bundleOverride().empty()) return bundleOverride();
    // Trailing slashes go, so "/res//" becomes "/res" and a caller can append "/OV.plist"; a lone
    // "/" stays.
    std::string root = engine::FileUtils::getInstance()->getDefaultResourceRootPath();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

void NSStringURLEncode::setApplicationBundlePath(const std::string& path) { bundleOverride() = path; }

std::string NSStringURLEncode::getBundlePath() {
    std::string app = applicationBundlePath();
    std::error_code error;
    std::filesystem::path bundle = std::filesystem::path(app) / kBundleName;
    // The error_code form makes a failed lookup count as no folder instead of throwing.
    return std::filesystem::is_directory(bundle, error) ? bundle.string() : app;
}

std::string NSStringURLEncode::getImagePath(const std::string& name) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(applicationBundlePath()) / kBundleName, error))
        return std::string(kBundleName) + "/" + name;
    return name;
}

} // namespace sdk::gamebox
