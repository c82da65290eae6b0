#pragma once

#include <cstdint>
#include <optional>

namespace kvaros::navigation {

// What one scroll event sees.
struct ScrollInput {
    std::int32_t angle = 0;
    std::int32_t topLine = 0;
    std::int32_t lineCount = 0;
    std::int32_t pageExtent = 0;
    std::int32_t lineStep = 1;
    std::int32_t barMin = 0;
    std::int32_t barMax = 0;
    std::int32_t code = 0;      // a ScrollCode
    std::int32_t scrollPos = 0; // the bar's proposal, already clamped into its range
};

struct ScrollResult {
    std::int32_t barPosition = 0; // given to the bar before the page is drawn
    std::int32_t topLine = 0;
    bool writesScrollPos = false; // line and page codes hand barPosition back as the bar's result
};

// The working value in bar terms, moved by the code and bounded to the bar; nothing for
// "end of scrolling", which changes nothing. The thumb codes take the proposal and the
// start/end codes the bar's ends, so page and thumb always agree.
std::optional<ScrollResult> applyScroll(const ScrollInput& in);

// The code that moves one line forward or back in reading order at an angle.
std::int32_t lineForwardCode(std::int32_t angle);
std::int32_t lineBackCode(std::int32_t angle);

// The scroll code a navigation key gives at an angle, if any.
std::optional<std::int32_t> scrollCodeForKey(std::uint16_t virtualKey, std::int32_t angle);

// The running sum of wheel deltas: each whole 120 taken off it is one notch, forward when
// the sum was negative (the wheel turned toward the user). The rest carries over.
class WheelAccumulator {
public:
    static constexpr std::int32_t kNotch = 120;
    // Adds delta; returns the notches it completes, negative for forward notches.
    std::int32_t add(std::int32_t delta);
    std::int32_t remainder() const { return sum_; }

private:
    std::int32_t sum_ = 0;
};

inline constexpr std::int32_t kLinesPerNotch = 5;

} // namespace kvaros::navigation
