// zandorex-seal: turns one plain value into the value text of a system file,
// or, with --rekey, seals every value of a system file again under a new key.
// The value comes from standard input only: on the command line, ps would
// show it to every user of the machine.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "platform/secret_string.h"
#include "platform/system.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/rekey.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitKey = 4;

constexpr std::size_t kMaxValueBytes = 65536;

// A system file of any size: it holds value texts, never a plain value.
constexpr std::size_t kMaxSystemFileBytes = std::size_t{1} << 30;

void PrintUsage(std::FILE* to) {
    std::fprintf(
        to,
        app::Say("Aufruf: zandorex-seal < Datei\n"
                 "        zandorex-seal --rekey NEUE-SCHLUESSELDATEI < alte-Systemdatei > neue\n"
                 "\n"
                 "Liest einen Klartext-Wert von der Standardeingabe, verschluesselt ihn mit dem\n"
                 "Schluessel aus der Datei, die ZANDOREX_KEY_FILE nennt (sonst %s),\n"
                 "und gibt den Werttext fuer die Systemdatei auf der Standardausgabe aus.\n"
                 "Ein Zeilenumbruch am Ende der Eingabe gehoert nicht zum Wert.\n"
                 "Der Wert wird nie als Argument angenommen: dort waere er fuer andere sichtbar.\n"
                 "Mit --rekey werden alle Werte einer Systemdatei vom bisherigen Schluessel auf\n"
                 "den neuen umgeschluesselt; alle anderen Bytes bleiben, wie sie sind.\n",
                 "Usage: zandorex-seal < file\n"
                 "       zandorex-seal --rekey NEW-KEY-FILE < old-system-file > new\n"
                 "\n"
                 "Reads one plain value from standard input, encrypts it with the key from the\n"
                 "file that ZANDOREX_KEY_FILE names (else %s),\n"
                 "and prints the value text for the system file on standard output.\n"
                 "A line break at the end of the input is not part of the value.\n"
                 "The value is never taken as an argument: there others could see it.\n"
                 "With --rekey every value of a system file is sealed again from the current\n"
                 "key under the new one; every other byte stays as it is.\n"),
        platform::DefaultKeyFilePath().c_str());
}

bool WriteOut(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return false;
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The lines named, up to a few: a file of a million records could list them all.
std::string LineList(const std::vector<std::size_t>& lines) {
    constexpr std::size_t kShown = 10;
    std::string list;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i)
        list += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    if (lines.size() > kShown) list += ", ...";
    return list;
}

const char* UnreadableInput() {
    return app::Say("Die Standardeingabe kann nicht gelesen werden",
                    "Standard input cannot be read");
}

const char* UnwritableOutput() {
    return app::Say("Die Ausgabe kann nicht geschrieben werden", "The output cannot be written");
}

int Rekey(const sysfile::KeyFile& current, const std::string& newKeyPath) {
    const sysfile::KeyFile fresh = sysfile::LoadKeyFile(newKeyPath);
    if (fresh.problem != sysfile::KeyProblem::kNone) {
        std::fprintf(stderr, "%s\n", app::KeyMessage(fresh).c_str());
        return kExitKey;
    }
    // Byte for byte: CR LF and Ctrl-Z must pass unchanged.
    platform::MakeStandardStreamsBinary();
    std::string old;
    {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
            if (old.size() + got > kMaxSystemFileBytes) {
                std::fprintf(stderr, "%s\n",
                             app::Say("Die Systemdatei ist zu gross (mehr als 1 GiB)",
                                      "The system file is too large (more than 1 GiB)"));
                return kExitUsage;
            }
            old.append(chunk, got);
        }
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "%s\n", UnreadableInput());
            return kExitUsage;
        }
    }
    const sysfile::Rekeyed rekeyed =
        sysfile::Rekey(old, sysfile::Cipher(current.key.View()), sysfile::Cipher(fresh.key.View()));
    // A file sealed under the new key from wrongly decrypted values would
    // be lost for good: nothing goes out.
    if (!rekeyed.unfitLines.empty()) {
        std::fprintf(
            stderr, "%s\n",
            app::RekeyKeyDoesNotFitMessage(current.path, LineList(rekeyed.unfitLines)).c_str());
        return kExitKey;
    }
    if (!WriteOut(rekeyed.bytes)) {
        std::fprintf(stderr, "%s\n", UnwritableOutput());
        return kExitOutput;
    }
    std::fprintf(stderr, app::Say("%zu Werte umgeschluesselt\n", "%zu values resealed\n"),
                 rekeyed.resealed);
    if (!rekeyed.untouchedLines.empty()) {
        std::fprintf(stderr,
                     app::Say("%zu Werte unveraendert (keine ganzen Hex-Bloecke), Zeilen %s\n",
                              "%zu values unchanged (no whole hex blocks), lines %s\n"),
                     rekeyed.untouchedLines.size(), LineList(rekeyed.untouchedLines).c_str());
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::FollowLocaleMessages();
    const bool rekey = argc == 3 && std::string_view(argv[1]) == "--rekey";
    if (argc > 1 && !rekey) {
        PrintUsage(stderr);
        return kExitUsage;
    }

    const sysfile::KeyFile keyFile = sysfile::LoadDecryptionKey();
    if (keyFile.problem != sysfile::KeyProblem::kNone) {
        std::fprintf(stderr, "%s\n", app::KeyMessage(keyFile).c_str());
        return kExitKey;
    }
    if (rekey) return Rekey(keyFile, argv[2]);

    platform::SecretString plain;
    switch (platform::ReadSecret(stdin, kMaxValueBytes, plain)) {
        case platform::SecretRead::kOk:
            break;
        case platform::SecretRead::kUnreadable:
            std::fprintf(stderr, "%s\n", UnreadableInput());
            return kExitUsage;
        case platform::SecretRead::kTooLarge:
            std::fprintf(stderr,
                         app::Say("Der Wert ist zu gross (mehr als %s Bytes)\n",
                                  "The value is too large (more than %s bytes)\n"),
                         std::to_string(kMaxValueBytes).c_str());
            return kExitUsage;
    }
    platform::StripOneLineBreak(plain);
    // The lookup ends a value at its first zero byte; such a value would
    // come back cut short.
    if (plain.View().find('\0') != std::string_view::npos) {
        std::fprintf(stderr, "%s\n",
                     app::Say("Der Wert enthaelt ein Null-Byte und kann nicht gespeichert werden",
                              "The value holds a NUL byte and cannot be stored"));
        return kExitUsage;
    }

    // Sealed all the same: a value may really be so; the caller is told.
    if (plain.View().starts_with("\xEF\xBB\xBF"))
        std::fprintf(stderr, "%s\n", app::SealBomWarning().c_str());
    if (plain.View().ends_with(' ') || plain.View().ends_with('\t'))
        std::fprintf(stderr, "%s\n", app::SealTrailingBlankWarning().c_str());

    const std::string text = sysfile::Cipher(keyFile.key.View()).Encrypt(plain.View());
    std::printf("%s\n", text.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s\n", UnwritableOutput());
        return kExitOutput;
    }
    return kExitOk;
}
