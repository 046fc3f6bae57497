// The few places where the tool's behaviour follows the host system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The key file read when ZANDOREX_KEY_FILE is unset or empty.
std::string DefaultKeyFilePath();

// Called first thing in main, before a secret is read: a crash must leave
// no core (the drivers keep copies of the password that we cannot wipe), and
// no other process of the same user may attach to read memory.
void HardenProcess();

// Puts /dev/null where standard input, output or error is closed, so that a
// file or socket opened later (the driver's) cannot take its number and
// receive the trace; and makes a closed pipe on them a failed write rather
// than the end of the process: the trace must never cost the outcome.
// False when standard output was closed: its lines could not have been read.
bool GuardStandardStreams();

// True where a file's access is its ACL (Windows), false where its mode and
// owner (POSIX): which advice fits a refused key file.
bool FileAccessByAcl();

// True where a stop request is a console event (Windows: Ctrl+C, the window
// closing) and the program, its manual and its files go by Windows names;
// false where a stop is a signal (POSIX).
bool StopsAreConsoleEvents();

// The files the driver manager reads data sources from, the user's first;
// none where they are set up in a tool (the ODBC administrator on Windows).
std::vector<std::string> DataSourceFiles();
// The file the driver manager reads installed drivers from; empty where
// they are set up in a tool (the ODBC administrator on Windows).
std::string DriverFile();

// Where psqlODBC writes its logs when its Logdir is unset, ending in the
// host's folder separator (/tmp/; C:\ on Windows), and that separator.
std::string DriverLogFolder();
char FolderSeparator();

// Where unixODBC writes its trace when TraceFile is unset; Windows' driver
// manager takes \SQL.LOG.
std::string DriverTraceFile();

// True where the host passes the whole int of an exit code to the caller
// (Windows); false where only its low 8 bits arrive (POSIX).
bool ExitCodeKeepsAllBits();

// Standard input and output byte for byte: on Windows CR LF and Ctrl-Z
// would otherwise be translated; POSIX never does.
void MakeStandardStreamsBinary();

// How the operator reads the lines: in German or English, and whether
// the terminal shows German's umlauts and ß (UTF-8), or reads them as
// "ue", "ss".
struct MessageLocale {
    bool german = false;
    bool umlauts = false;
};

// The choice gettext tools make from the environment (variable gives a
// setting's value, nullptr when unset): the locale of messages is the first
// of LC_ALL, LC_MESSAGES, LANG that is set and not empty; when it is C or
// POSIX (or none is set) the lines are English and LANGUAGE is ignored;
// otherwise LANGUAGE, when set and not empty, decides by its first entry
// that names German or English (a list like "fr:de:en"; an entry of a
// language the tool lacks is passed over, and a list naming neither gives
// English, as gettext falls back to the untranslated text); else the
// locale's language. Umlauts where the charset of LC_ALL, LC_CTYPE or LANG
// (the first set) is UTF-8.
MessageLocale ChooseMessageLocale(const char* (*variable)(const char* name));

// The choice for this process: ChooseMessageLocale on its environment; on
// Windows the user's interface language, and umlauts where the console's
// output code page is UTF-8 (65001).
MessageLocale UserMessageLocale();

// The current directory as a message shows it; empty when unknown.
std::string WorkingDirectory();

// Ends the process with the exit code at once, without running destructors
// or exit handlers (a thread may still be inside the driver).
[[noreturn]] void ExitAtOnce(int exitCode);

// The host's code for why a system call failed: errno on POSIX, the Win32
// error on Windows, where the C runtime keeps it beside errno. Every error
// code in platform's results is one of these.
int LastSystemError();
void ClearSystemError();

// The host's own words for such a code, in the operator's language where the
// host has them (strerror, FormatMessage), without a closing period.
std::string SystemErrorText(int error);

// Whether the code says that the file or a folder on its way is not there.
bool IsNoSuchFileError(int error);

// The code that stands for "a directory, not a file" (the C runtime of
// Windows says only "access denied" for one).
int DirectoryError();

// For a German operator (UserMessageLocale), makes strerror speak the
// language of the locale's messages (LC_MESSAGES, in the charset of its
// LC_CTYPE), where the C library has them; nothing else of the locale
// changes: no byte of output, no number format. Anyone else reads the C
// library's English, as the lines around it are. Called first in main,
// before any thread.
void FollowLocaleMessages();

// Overwrites memory in a way the optimiser cannot drop.
void SecureWipe(void* data, std::size_t size);

}  // namespace platform
