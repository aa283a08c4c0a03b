#include "platform/gl/Surface.h"

#include "engine/foundation/Log.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height) {
    FAIL_IF(!rgba || width <= 0 || height <= 0, false, "nothing to write to %s", path.c_str());
    // Written beside the target and renamed, so a reader never sees half a file.
    std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    FAIL_IF(!file, false, "cannot open %s: %s", temp.c_str(), strerror(errno));
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgba, 0, nullptr) != 0;
    ok = (fflush(file) == 0) && ok;
    ok = (fclose(file) == 0) && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        engine::log("writePng: cannot write %s: %s", path.c_str(), image.message);
        remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
