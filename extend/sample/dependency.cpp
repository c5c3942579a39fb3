// A library the sample extender of the missing-dependency test links to.
// It is built into a folder of its own, where the loader never looks.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall SampleDependency(void) { return 1; }
