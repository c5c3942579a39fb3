// Message texts by number: the library's string table, optionally replaced
// (for numbers of 100 and above) by a language file.
#pragma once
#include "context.h"
#include <string>

namespace vorel {

// Loads message `id` into buf ("~" becomes a line feed, "|" a tab); returns
// its length (0 when the table has no such text).
int LoadMessage(Context *c, unsigned id, char *buf, int size);
std::string Message(Context *c, unsigned id);
// Forgets the resolved language so the next load resolves it again.
void ResetLanguage();
// Full path of the settings file ZOBBATCH.INI.
std::string SettingsFilePath();

}  // namespace vorel
