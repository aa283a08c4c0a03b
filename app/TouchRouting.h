#pragma once
// Where a touch of the input sources (SDL, the touch replay) goes: to a
// control of the view layer when the press began on one (such as the input
// box's confirm button or a web view), with its moves and end; otherwise to
// the GL view, as before. Locations are in points; the GL view fills the screen.
// Main thread only.

#include "engine/application/CCEAGLView.h"

#include <vector>

namespace app {

enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };

void deliverTouches(engine::CCEAGLView& view, TouchPhase phase,
                    const std::vector<engine::CCEAGLView::SystemTouch>& touches);

} // namespace app
