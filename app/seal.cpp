// zandorex-seal: turns one plain value into the value text of a system file.
// The value comes from standard input only: on the command line, ps would
// show it to every user of the machine.
#include <cstdio>
#include <string>

#include "platform/system.h"
#include "sysfile/decrypt.h"
#include "sysfile/key.h"
#include "sysfile/secret.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitKey = 4;

constexpr std::size_t kMaxValueBytes = 65536;

struct Wiped {
    std::string text;
    ~Wiped() { platform::SecureWipe(text); }
};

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
    if (argc > 1) {
        PrintUsage(stderr);
        return kExitUsage;
    }

    Wiped key;
    std::string message;
    if (!LoadDecryptionKey(key.text, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitKey;
    }

    Wiped plain;
    switch (ReadSecret(stdin, kMaxValueBytes, plain.text)) {
        case SecretRead::kOk:
            break;
        case SecretRead::kUnreadable:
            std::fputs("Die Standardeingabe kann nicht gelesen werden\n", stderr);
            return kExitUsage;
        case SecretRead::kTooLarge:
            std::fputs("Der Wert ist zu gross (mehr als 65536 Bytes)\n", stderr);
            return kExitUsage;
    }
    StripOneLineBreak(plain.text);
    // The lookup ends a value at its first zero byte; such a value would
    // come back cut short.
    if (plain.text.find('\0') != std::string::npos) {
        std::fputs("Der Wert enthaelt ein Null-Byte und kann nicht gespeichert werden\n", stderr);
        return kExitUsage;
    }

    const std::string text = EncryptValue(plain.text, key.text);
    std::printf("%s\n", text.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("Die Ausgabe kann nicht geschrieben werden\n", stderr);
        return kExitOutput;
    }
    return kExitOk;
}
