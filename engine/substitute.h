#pragma once
#include "context.h"

namespace vorel {

// Rewrites `line` in place: %name% becomes the variable's text, "%%" a
// single "%". Returns 0 on error (number set), 1 when nothing was
// substituted, 2 when something was.
int Substitute(Context *c, char *line);

}  // namespace vorel
