/*
 * Joins fixed text and two plain decimal numbers: 120 and 7 end as [120:7].
 */
#include "PageTitle.h"

namespace kvaros::render {

QString pageTitle(std::int32_t lineCount, std::int32_t topLine) {
    return QStringLiteral("Кварос 8-)  [") + QString::number(lineCount) + QLatin1Char(':') +
           QString::number(topLine) + QLatin1Char(']');
}

} // namespace kvaros::render
