#pragma once

#include <QString>

namespace kvaros {

class TForm1;

// Makes the page readable by assistive technology: the paint area answers as a document whose
// text is the lines it shows, top line first, in reading order at every angle; the font-size
// commands, whose captions are signs, answer with names. Called once per window; the toolkit
// asks the installed factory when an interface is first wanted.
void installPageAccessibility();

// The display lines the page shows, top line first, one per text line.
QString visiblePageText(const TForm1& form);

} // namespace kvaros
