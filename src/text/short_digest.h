// The digest of one text (text/digest.h), the same bytes, made faster for the short texts the
// text identity digests a line at a time: for them xxHash's code is compiled into the program, so
// that a line costs no call into the library and no choice of instructions, which only long texts
// gain from.
#pragma once

#include <string_view>

#include "text/digest.h"

Digest QuickDigestOf(std::string_view bytes);
