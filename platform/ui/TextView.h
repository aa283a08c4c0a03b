#pragma once
// A multi-line text control: the text wraps at its width and Return inserts
// a line break (through the same edit path as typed text).
//
// Threads: main thread only.

#include "platform/ui/TextInputView.h"

namespace platform::ui {

class TextView : public TextInputView {
public:
    static std::shared_ptr<TextView> create(Rect frame = {});
    explicit TextView(Rect frame = {}) : TextInputView(frame) { setBackgroundColor(Color::white()); }

    void drawContent(cairo_t* cr) const override;

protected:
    void returnPressed() override { insertText("\n"); }
};

} // namespace platform::ui
