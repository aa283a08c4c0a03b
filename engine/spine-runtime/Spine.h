#pragma once
// The whole skeleton runtime.

#include "engine/spine-runtime/AnimationState.h"
#include "engine/spine-runtime/Atlas.h"
#include "engine/spine-runtime/Attachment.h"
#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/Skeleton.h"
#include "engine/spine-runtime/SkeletonData.h"
#include "engine/spine-runtime/SkeletonReader.h"
