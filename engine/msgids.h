// Numbers of the engine's messages and error codes, named once in
// resources/messages.def. The number of an error is also the id of its text
// in the string table.
#pragma once

namespace vorel::msg {

enum : unsigned {
#define VMSG(name, number, text) name = number,
#define VCODE(name, number) name = number,
#define VTEXT(number, text)
#include "../resources/messages.def"
#undef VMSG
#undef VCODE
#undef VTEXT
};

}  // namespace vorel::msg
