// zandorex-seal: turns one plain value into the value text of a system file,
// or, with --rekey, seals the values of a system file again under a new key.
// The value comes from standard input only: on the command line, ps would
// show it to every user of the machine.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/finding_lines.h"
#include "app/help.h"
#include "app/key_advice.h"
#include "app/language.h"
#include "app/seal_lines.h"
#include "app/status.h"
#include "platform/file.h"
#include "platform/guard.h"
#include "platform/secret_string.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/rekey.h"

namespace {

constexpr std::size_t kMaxValueBytes = 65536;

// A system file of any size: it holds value texts, never a plain value.
constexpr std::size_t kMaxSystemFileBytes = std::size_t{1} << 30;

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

// The system file's bytes: from the file at path, or from standard input.
std::optional<std::string> ReadSystemFile(const std::optional<std::string>& path) {
    if (path) {
        int error = 0;
        std::optional<std::string> bytes = platform::ReadBinaryFile(*path, &error);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", app::SystemFileMessage(*path, error).c_str());
        } else if (bytes->size() > kMaxSystemFileBytes) {
            std::fprintf(stderr, "%s\n",
                         app::SystemFileTooLargeMessage(kMaxSystemFileBytes).c_str());
            bytes.reset();
        }
        return bytes;
    }
    // Byte for byte: CR LF and Ctrl-Z must pass unchanged.
    platform::MakeStandardStreamsBinary();
    std::string old;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        if (old.size() + got > kMaxSystemFileBytes) {
            std::fprintf(stderr, "%s\n",
                         app::SystemFileTooLargeMessage(kMaxSystemFileBytes).c_str());
            return std::nullopt;
        }
        old.append(chunk, got);
    }
    if (std::ferror(stdin)) {
        std::fprintf(stderr, "%s\n", app::UnreadableInputMessage().c_str());
        return std::nullopt;
    }
    return old;
}

// The stop requests of a re-key. Until the new file is complete nothing has
// changed, so a stop ends the process at once with its status and line (the
// new file has no name yet and goes with the process); once the new file is
// taking the old one's place, the re-key finishes and reports instead, so a
// name beside the file is never left. The lines are made beforehand: the
// watcher takes no lock and touches no stream that the re-key may hold.
class RekeyStops {
public:
    explicit RekeyStops(const std::optional<std::string>& systemFile) {
        const bool console = platform::StopsAreConsoleEvents();
        for (std::size_t i = 0; i < kStatuses.size(); ++i)
            lines_[i] = app::RekeyStoppedMessage(kStatuses[i], systemFile, console) + "\n";
        platform::BlockStopRequests();
        std::thread([this] { Watch(); }).detach();
    }
    RekeyStops(const RekeyStops&) = delete;
    RekeyStops& operator=(const RekeyStops&) = delete;

    // Called once the new file is complete: from now a stop waits for the
    // end. When a stop came first the watcher is ending the process.
    bool TakePlace() {
        State expected = State::kWorking;
        if (state_.compare_exchange_strong(expected, State::kTakingPlace)) return true;
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }

private:
    enum class State { kWorking, kTakingPlace, kStopped };
    static constexpr std::array<int, 3> kStatuses{app::kStatusInterrupt, app::kStatusTerminate,
                                                  app::kStatusHangUp};

    void Watch() {
        const platform::StopRequest request =
            platform::WaitForStop(std::chrono::steady_clock::time_point::max());
        std::size_t at = 0;
        if (request == platform::StopRequest::kTerminate) at = 1;
        if (request == platform::StopRequest::kHangUp) at = 2;
        State expected = State::kWorking;
        // Later requests stay blocked: the re-key ends by itself soon.
        if (!state_.compare_exchange_strong(expected, State::kStopped)) return;
        platform::WriteUnbuffered(platform::StandardStream::kError, lines_[at],
                                  std::chrono::steady_clock::now() + std::chrono::seconds(1));
        platform::ExitAtOnce(kStatuses[at]);
    }

    std::array<std::string, 3> lines_;
    std::atomic<State> state_{State::kWorking};
};

// systemFile: re-keyed in place; none: from standard input to standard output.
int Rekey(const sysfile::KeyFile& current, const std::string& newKeyPath,
          const std::optional<std::string>& systemFile) {
    RekeyStops stops(systemFile);
    const sysfile::KeyFile fresh = sysfile::LoadKeyFile(newKeyPath);
    if (fresh.problem != sysfile::KeyProblem::kNone) {
        std::fprintf(stderr, "%s\n", app::KeyMessage(fresh).c_str());
        return app::kSealKey;
    }
    const std::optional<std::string> old = ReadSystemFile(systemFile);
    if (!old) return app::kSealUsage;
    const sysfile::Rekeyed rekeyed = sysfile::Rekey(*old, sysfile::Cipher(current.key.View()),
                                                    sysfile::Cipher(fresh.key.View()));
    // An empty input is most often a file the shell emptied: a "done" would
    // let a recipe go on and replace the last copy.
    if (rekeyed.records == 0) {
        std::fprintf(stderr, "%s\n",
                     (systemFile ? app::RekeyFileWithoutRecordMessage(*systemFile)
                                 : app::RekeyNoRecordMessage())
                         .c_str());
        return app::kSealUsage;
    }
    // A file sealed under the new key from wrongly decrypted values would
    // be lost for good: nothing goes out.
    if (!rekeyed.unfitLines.empty()) {
        std::fprintf(
            stderr, "%s\n",
            app::RekeyKeyDoesNotFitMessage(current.path, LineList(rekeyed.unfitLines)).c_str());
        return app::kSealKey;
    }
    if (systemFile) {
        const platform::FileReplaced replaced = platform::ReplaceFileBytes(
            *systemFile, rekeyed.bytes, [&stops] { return stops.TakePlace(); });
        if (!replaced.Replaced()) {
            const std::string line =
                replaced.links > 1 ? app::RekeyHardLinksMessage(*systemFile, replaced.links)
                : replaced.right   ? app::RekeyRightNotKeptMessage(*systemFile, *replaced.right,
                                                                   replaced.attribute, replaced.error)
                                   : app::RekeyNotReplacedMessage(*systemFile, replaced.error);
            std::fprintf(stderr, "%s\n", line.c_str());
            return replaced.links > 1 ? app::kSealUsage : app::kSealOutput;
        }
    } else if (!WriteOut(rekeyed.bytes)) {
        std::fprintf(stderr, "%s\n", app::UnwritableOutputMessage().c_str());
        return app::kSealOutput;
    }
    std::fprintf(stderr, "%s\n", app::ResealedMessage(rekeyed.resealed).c_str());
    if (!rekeyed.untouchedLines.empty()) {
        std::fprintf(stderr, "%s\n",
                     app::UnchangedValuesMessage(rekeyed.untouchedLines.size(),
                                                 LineList(rekeyed.untouchedLines))
                         .c_str());
    }
    return app::kSealOk;
}

// One line as typed at the terminal, without its line end.
platform::SecretRead ReadTypedLine(platform::SecretString& line) {
    line.Clear();
    for (int c = std::getc(stdin); c != EOF && c != '\n'; c = std::getc(stdin)) {
        if (line.Size() == kMaxValueBytes) return platform::SecretRead::kTooLarge;
        const char byte = static_cast<char>(c);
        line.Append(std::string_view(&byte, 1));
    }
    return std::ferror(stdin) ? platform::SecretRead::kUnreadable : platform::SecretRead::kOk;
}

// At a terminal the value is typed twice, unseen: a typo would be sealed
// and only found when the run fails to connect.
platform::SecretRead ReadTypedValue(platform::SecretString& plain, bool& differ) {
    platform::SecretString again;
    const bool hidden = platform::HideTypedInput();
    std::fputs(app::SealValuePrompt().c_str(), stderr);
    platform::SecretRead read = ReadTypedLine(plain);
    // The Enter that ended the line was not shown either.
    if (hidden) std::fputs("\n", stderr);
    if (read == platform::SecretRead::kOk) {
        std::fputs(app::SealRepeatPrompt().c_str(), stderr);
        read = ReadTypedLine(again);
        if (hidden) std::fputs("\n", stderr);
    }
    platform::ShowTypedInput();
    differ = read == platform::SecretRead::kOk && again.View() != plain.View();
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::FollowLocaleMessages();
    if (const auto text = app::HelpOrVersion(argc, argv, "zandorex-seal", app::SealUsage)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? app::kSealOk : app::kSealOutput;
    }
    const bool rekey = (argc == 3 || argc == 4) && std::string_view(argv[1]) == "--rekey";
    if (argc > 1 && !rekey) {
        std::fputs(app::SealUsage().c_str(), stderr);
        return app::kSealUsage;
    }
    // Said first: the file is gone already, whatever else is wrong.
    if (argc == 3 && platform::StandardInputIsStandardOutput()) {
        std::fprintf(stderr, "%s\n", app::RekeySameFileMessage().c_str());
        return app::kSealUsage;
    }

    const sysfile::KeyFile keyFile = sysfile::LoadDecryptionKey();
    if (keyFile.problem != sysfile::KeyProblem::kNone) {
        std::fprintf(stderr, "%s\n", app::KeyMessage(keyFile).c_str());
        return app::kSealKey;
    }
    if (rekey)
        return Rekey(keyFile, argv[2],
                     argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt);

    platform::SecretString plain;
    const bool typed = platform::StandardInputIsTerminal();
    bool differ = false;
    switch (typed ? ReadTypedValue(plain, differ)
                  : platform::ReadSecret(stdin, kMaxValueBytes, plain)) {
        case platform::SecretRead::kOk:
            break;
        case platform::SecretRead::kUnreadable:
            std::fprintf(stderr, "%s\n", app::UnreadableInputMessage().c_str());
            return app::kSealUsage;
        case platform::SecretRead::kTooLarge:
            std::fprintf(stderr, "%s\n", app::ValueTooLargeMessage(kMaxValueBytes).c_str());
            return app::kSealUsage;
    }
    if (differ) {
        std::fprintf(stderr, "%s\n", app::SealEntriesDifferMessage().c_str());
        return app::kSealUsage;
    }
    if (!typed) platform::StripOneLineBreak(plain);
    // The lookup ends a value at its first zero byte; such a value would
    // come back cut short.
    if (plain.View().find('\0') != std::string_view::npos) {
        // Notepad's "Unicode": zero bytes in every character, after the mark.
        const bool utf16 =
            plain.View().starts_with("\xFF\xFE") || plain.View().starts_with("\xFE\xFF");
        std::fprintf(stderr, "%s\n",
                     (utf16 ? app::ValueInUtf16Message() : app::ValueHoldsNulMessage()).c_str());
        return app::kSealUsage;
    }

    // Sealed all the same: a value may really be so; the caller is told.
    if (plain.View().starts_with("\xEF\xBB\xBF"))
        std::fprintf(stderr, "%s\n", app::SealBomWarning().c_str());
    if (plain.View().ends_with(' ') || plain.View().ends_with('\t'))
        std::fprintf(stderr, "%s\n", app::SealTrailingBlankWarning().c_str());

    const std::string text = sysfile::Cipher(keyFile.key.View()).Encrypt(plain.View());
    std::printf("%s\n", text.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s\n", app::UnwritableOutputMessage().c_str());
        return app::kSealOutput;
    }
    return app::kSealOk;
}
