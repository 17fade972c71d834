#pragma once

namespace brakovel {

// What the window system's button events add to a sample of the left
// button: a click in the world view that no sample saw down (a tap between
// two samples), and the end of a press in the world view. Sampling alone
// misses both when a click is shorter than a pass.
struct ClickLatched {
  bool tapped = false;    // pressed and released with no sample seeing it down
  bool released = false;  // a press in the world view ended (a tap too)
};

// Latches the window system's left button events in the world view between
// two samples. The events come in the toolkit's event dispatch, the samples
// from a separate query of the button state, so either may be first: a
// press the query already saw down, before its event came, is not a tap.
class ClickLatch {
 public:
  void Press() {
    pressOpen_ = true;
    pressSeen_ = lastSampleDown_;
  }

  void Release() {
    if (pressOpen_) {
      latched_.released = true;
      latched_.tapped = latched_.tapped || !pressSeen_;
    }
    pressOpen_ = false;
    // The button went up: a sample taken before does not show the next press.
    lastSampleDown_ = false;
  }

  // Called with each sample of the button; returns what was latched since the previous one.
  ClickLatched Sample(bool down) {
    if (down && pressOpen_) {
      pressSeen_ = true;
    }
    lastSampleDown_ = down;
    const ClickLatched latched = latched_;
    latched_ = {};
    return latched;
  }

 private:
  bool pressOpen_ = false;
  bool pressSeen_ = false;
  bool lastSampleDown_ = false;
  ClickLatched latched_;
};

}  // namespace brakovel
