#pragma once
// The plain records that the script-value conversions read or fill: the
// downloader's settings and tasks, the hot-update manifest asset, and the
// skeletal-animation runtime's records that scripts see (defined by that
// runtime). The subsystems that own these records (downloader, hot update)
// add their behaviour around them.
// Threads: plain values; any thread.

#include "engine/foundation/MathTypes.h"
#include "engine/hot-update/ManifestAsset.h"
#include "engine/network/DownloadTypes.h"

#include <cstdint>
#include <string>

// Records of the skeletal-animation runtime (C structs, global names as that
// runtime has them). A null record pointer is allowed wherever one is held.
#include "engine/spine-runtime/Skeleton.h"
