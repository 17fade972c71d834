#include "platform/ClickLatch.h"

#include <gtest/gtest.h>

#include <string>

namespace brakovel {
namespace {

// Runs a sequence: 'P' a press event, 'R' a release event, 'd' / 'u' a
// sample with the button down / up. Gives what each sample returned: '-'
// nothing, 'r' a release, 't' a tap (which is a release too).
std::string Replay(const std::string& sequence) {
  ClickLatch latch;
  std::string samples;
  for (const char step : sequence) {
    switch (step) {
      case 'P':
        latch.Press();
        break;
      case 'R':
        latch.Release();
        break;
      default: {
        const ClickLatched latched = latch.Sample(step == 'd');
        EXPECT_TRUE(latched.released || !latched.tapped) << sequence;
        samples += latched.tapped ? 't' : latched.released ? 'r' : '-';
        break;
      }
    }
  }
  return samples;
}

TEST(ClickLatchTest, ATapBetweenTwoSamplesIsLatchedAndASampledPressIsNot) {
  const struct {
    const char* name;
    const char* sequence;
    const char* samples;
  } cases[] = {
      {"no events", "uudu", "----"},
      {"a slow click: seen down, then released", "uPddRu", "---r"},
      {"its release event after the sample that saw the button up", "uPddu" "Ru", "----r"},
      {"a tap with both events before one sample", "uPRuu", "-t-"},
      {"a tap whose release event comes one sample later", "uPuRu", "--t"},
      {"a press seen once, released before the next sample", "uPdRu", "--r"},
      {"a press the query saw before its event came", "udPuRu", "---r"},
      {"that press with its release event at once", "udPRu", "--r"},
      {"two taps between samples", "uPRPRu", "-t"},
      {"a tap after a press held across samples", "uPddRPRu", "---t"},
      {"a release without its press in the view", "uRdu", "---"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Replay(c.sequence), c.samples) << c.name;
  }
}

}  // namespace
}  // namespace brakovel
