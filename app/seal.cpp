// zandorex-seal: turns one plain value into the value text of a system file.
// The value comes from standard input only: on the command line, ps would
// show it to every user of the machine.
#include <cstdio>
#include <string>

#include "app/messages.h"
#include "platform/secret_string.h"
#include "platform/system.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/secret.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitKey = 4;

constexpr std::size_t kMaxValueBytes = 65536;

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "Aufruf: zandorex-seal < Datei\n"
                 "\n"
                 "Liest einen Klartext-Wert von der Standardeingabe, verschluesselt ihn mit dem\n"
                 "Schluessel aus der Datei, die ZANDOREX_KEY_FILE nennt (sonst %s),\n"
                 "und gibt den Werttext fuer die Systemdatei auf der Standardausgabe aus.\n"
                 "Ein Zeilenumbruch am Ende der Eingabe gehoert nicht zum Wert.\n"
                 "Der Wert wird nie als Argument angenommen: dort waere er fuer andere sichtbar.\n",
                 platform::DefaultKeyFilePath().c_str());
}

}  // namespace

int main(int argc, char** /*argv*/) {
    platform::HardenProcess();
    if (argc > 1) {
        PrintUsage(stderr);
        return kExitUsage;
    }

    const sysfile::KeyFile keyFile = sysfile::LoadDecryptionKey();
    if (keyFile.problem != sysfile::KeyProblem::kNone) {
        std::fprintf(stderr, "%s\n", app::KeyMessage(keyFile).c_str());
        return kExitKey;
    }

    platform::SecretString plain;
    switch (sysfile::ReadSecret(stdin, kMaxValueBytes, plain)) {
        case sysfile::SecretRead::kOk:
            break;
        case sysfile::SecretRead::kUnreadable:
            std::fputs("Die Standardeingabe kann nicht gelesen werden\n", stderr);
            return kExitUsage;
        case sysfile::SecretRead::kTooLarge:
            std::fprintf(stderr, "Der Wert ist zu gross (mehr als %s Bytes)\n",
                         std::to_string(kMaxValueBytes).c_str());
            return kExitUsage;
    }
    sysfile::StripOneLineBreak(plain);
    // The lookup ends a value at its first zero byte; such a value would
    // come back cut short.
    if (plain.View().find('\0') != std::string_view::npos) {
        std::fputs("Der Wert enthaelt ein Null-Byte und kann nicht gespeichert werden\n", stderr);
        return kExitUsage;
    }

    const std::string text = sysfile::Cipher(keyFile.key.View()).Encrypt(plain.View());
    std::printf("%s\n", text.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("Die Ausgabe kann nicht geschrieben werden\n", stderr);
        return kExitOutput;
    }
    return kExitOk;
}
