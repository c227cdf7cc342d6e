// What the page gives the module: the calls the browser front end makes into
// the page's JavaScript (defined in page_bridge.cpp).
#pragma once

#include <cstddef>

namespace pavo {

// Console transcript text for the page's panel: UTF-8 with "\n" line ends.
void PageAppendTranscript(const char* bytes, std::size_t length);
// The screen may have changed: the page draws it anew.
void PageScreenChanged();
// Hands control back to the page until it types a key or presses STOP (the
// module is built with Asyncify, which unwinds the program's stack here and
// rewinds it when the page's promise settles).
void PageWaitForInput();

}  // namespace pavo
