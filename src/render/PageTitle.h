#pragma once

#include <QString>

#include <cstdint>

namespace kvaros::render {

// "Кварос 8-)  [" count ":" top "]", two blanks before the bracket.
QString pageTitle(std::int32_t lineCount, std::int32_t topLine);

} // namespace kvaros::render
