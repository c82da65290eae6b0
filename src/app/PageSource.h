#pragma once

#include <QString>

namespace kvaros {

class TForm1;

// The display lines the page shows, top line first, one per text line, as the accessible page
// reads them.
QString visiblePageText(const TForm1& form);

// After the page is drawn: a screen reader, when one listens, is told of a new page.
void announcePage(const TForm1& form);

} // namespace kvaros
