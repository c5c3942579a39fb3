// The error report: the error dialog (or, in background and unattended
// runs, the log record and the text handed to the host).
#pragma once
#include "context.h"
#include <string>
#include <vector>

namespace vorel {

// Shows the error report for `code`; `title` replaces the standard title
// when given (directive errors use the offending line). Returns 1 when the
// run may go on, 0 when it ends.
int ReportError(Context *c, unsigned code, const char *title = nullptr);
// Shows a user-defined error (ErrorEvent) in the same dialog: `severityCode`
// is 1668, 2669 or 3670, `userCode` the script's own number. Returns like
// ReportError; `continued` tells whether the user chose to go on.
int ReportUserError(Context *c, unsigned severityCode, int userCode, const char *message, bool *continued);
// Shows a failed extender call: `severityCode` is 1213, 2214, 3215 or 3210,
// `shown` the number the user sees, `text` the extended error text (the
// caption is "Vorel Extender Error:" and the text). Returns like
// ReportError; `continued` tells whether the user chose to go on.
int ReportExtenderError(Context *c, unsigned severityCode, int shown, const char *text, bool *continued);

// Appends a record (a text and a line) to the background-mode log.
void BackgroundLogRecord(Context *c, const std::string &text, const std::string &line);

// The open structures and calls, as the Traceback lists them (heading and
// one line per frame).
std::vector<std::string> StructureStackLines(Context *c);

}  // namespace vorel
