// The operator's language and the pieces every printed line is built of.
// Each line's German and English text stand side by side in its function
// of the catalogue (key_advice, help, finding_lines, outcome_lines,
// seal_lines, trace), so a new line is one function that calls Say for each
// piece; Say is called nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "db/odbc.h"

namespace app {

enum class Language { kGerman, kEnglish };

// Taken from the host on first use (platform::UserMessageLocale); tests
// set it. umlauts: the German text as written (UTF-8), else with "ae",
// "oe", "ue" and "ss" for a terminal that cannot show them.
void ChooseLanguage(Language language, bool umlauts = true);

// The text of the two for the operator's language; the German one is
// written with its umlauts, in UTF-8.
std::string Say(const char* german, const char* english);

// German's umlauts and ß as "ae", "oe", "ue", "ss".
std::string WithoutUmlauts(std::string_view text);

// The text as it may stand in a one-line message: control characters as '?'.
std::string Printable(std::string_view text);
// Printable, in single quotes.
std::string Quoted(std::string_view text);

// The system's reason for an error (a host code, platform::LastSystemError);
// 0 only comes from a file that opened but is no regular file (a directory,
// a FIFO, a device).
std::string Reason(int error);

// SQLSTATE, native error and message on one line.
std::string DiagnosticLine(const db::Diagnostic& diagnostic);

}  // namespace app
