// The program's icon, drawn rather than shipped, so that every window has it wherever it runs.
#pragma once

#include <QIcon>

namespace orvalle {

// A book with a speaker.
QIcon programIcon();

}  // namespace orvalle
