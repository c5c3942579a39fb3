// The main run loop: reads the scrambled script line by line, registers
// function definitions and hands statements to the executor.
#pragma once
#include "context.h"

namespace vorel {

// Reads the next line into c->line. Returns its length, or -1 when the
// text is exhausted.
int ReadLine(Context *c);
// Runs the script text loaded in the context; returns the run's result.
// A `return` that ends it leaves its value in *returned when given.
int RunMainLoop(Context *c, VorelValue *returned = nullptr);
// Number of the source line that starts at script position `pos`.
int LineNumberAt(Context *c, uint32_t pos);

}  // namespace vorel
