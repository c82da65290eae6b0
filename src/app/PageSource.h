#pragma once

#include <QString>

namespace kvaros {

class TForm1;

// Makes the window's page readable by assistive technology: the paint area reads the lines
// shown from TopLine at Angle, and the font-size commands, whose captions are signs, answer
// with names. Called once per window.
void installPageAccessibility(TForm1& form);

// The display lines the page shows, top line first, one per text line.
QString visiblePageText(const TForm1& form);

} // namespace kvaros
