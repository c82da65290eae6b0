#pragma once

#include "TextGenerator.h"

#include <AdvanceTable.h>

#include <string>

namespace kvaros::bench {

// Texts shared by the micro-benchmarks, made once per kind on first use.
inline constexpr std::size_t kMicroTextBytes = std::size_t{64} << 20;
const std::string& microText(TextKind kind);

// The advances of the viewer's starting font (needs the application object).
const document::AdvanceTable& startingAdvances();

} // namespace kvaros::bench
