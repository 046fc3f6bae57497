// Micro benchmarks of our own work in a run: value decryption, the record
// scan of the system file, the statement reader, the substitution, and all
// of it together as one run does it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/profile.h"
#include "statement/statement.h"
#include "sysfile/cipher.h"
#include "sysfile/key.h"
#include "sysfile/sysfile.h"

namespace {

const std::string kKey = "0123456789ABCDEF0123456789ABCDEF";

const sysfile::Cipher& BenchCipher() {
    static const sysfile::Cipher cipher(kKey);
    return cipher;
}

// A scratch folder for the files the benchmarks read; removed at exit.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zandorex-micro.XXXXXX");
        if (mkdtemp(templ.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(Scratch()); });
        return std::filesystem::path(templ);
    }();
    return dir;
}

std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = Scratch() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// count records: fillers that no lookup accepts, then the four wanted ones.
std::string SystemFileText(long count) {
    const std::string filler = BenchCipher().Encrypt("filler-value");
    std::string text;
    for (long i = 1; i <= count - 4; ++i) {
        text += ";KORV;x\n" + std::to_string(i) + ";KEY" + std::to_string(i) + ";" + filler + "\n";
    }
    const char* names[] = {"DATABASE", "LOGIN", "PASS", "DB_SYSTEM"};
    const char* values[] = {"zandorex-bench", "bench", "bench-secret", "SQLITE"};
    for (int i = 0; i < 4; ++i) {
        text += ";KORV;x\n" + std::to_string(count - 3 + i) + ";" + names[i] + ";" +
                BenchCipher().Encrypt(values[i]) + "\n";
    }
    return text;
}

std::string StatementFileText(long lines) {
    std::string text =
        "[SETSTATUS]\nSQL001=UPDATE orders SET status = 'DONE'\nSQL002=WHERE id = $parm01\n";
    for (long n = 3; n <= lines; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "SQL%03ld", n);
        text += std::string(key) + "=AND status <> 'value-that-never-matches-" + std::to_string(n) +
                "'\n";
    }
    return text;
}

// The statement reader as a run uses it, with our INI parser: each
// iteration reads and parses the file as a run does.
std::string ReadStatementUncached(const std::string& iniPath) {
    const auto profile = platform::ProfileValues::Parse(
        platform::ReadBinaryFile(iniPath).value_or(std::string()), "SETSTATUS");
    std::string statement;
    for (int n = 1;; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "SQL%03d", n);
        const auto line = profile ? profile->Find(key) : std::nullopt;
        if (!line || line->empty()) break;
        statement.append(1, ' ').append(*line);
    }
    return statement;
}

std::string Placeholder(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "$parm%02d", k);
    return text;
}

// The key schedule, made once a run.
void BM_KeySchedule(benchmark::State& state) {
    for (auto _ : state) {
        const sysfile::Cipher cipher(kKey);
        benchmark::DoNotOptimize(&cipher);
    }
}
BENCHMARK(BM_KeySchedule)->Unit(benchmark::kMicrosecond);

void BM_Decrypt(benchmark::State& state) {
    const std::string cipher =
        BenchCipher().Encrypt(std::string(static_cast<std::size_t>(state.range(0)), 'v'));
    for (auto _ : state) {
        const platform::SecretString plain = BenchCipher().Decrypt(cipher);
        benchmark::DoNotOptimize(plain.View().data());
    }
}
BENCHMARK(BM_Decrypt)->Arg(8)->Arg(16)->Arg(40);

// The four lookups of a run, past every filler.
void BM_RecordScan(benchmark::State& state) {
    const std::string text = SystemFileText(state.range(0));
    for (auto _ : state) {
        const auto values = sysfile::LookUpConnectionValues(text, BenchCipher());
        benchmark::DoNotOptimize(values.dbSys.View().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecordScan)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// What a run does with the system file: read it in text mode, then the lookups.
void BM_SystemFileRun(benchmark::State& state) {
    const std::string path =
        WriteFile("sys" + std::to_string(state.range(0)), SystemFileText(state.range(0)));
    for (auto _ : state) {
        const std::string text = platform::ReadTextFile(path).value_or(std::string());
        const auto values = sysfile::LookUpConnectionValues(text, BenchCipher());
        benchmark::DoNotOptimize(values.dbSys.View().data());
    }
}
BENCHMARK(BM_SystemFileRun)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

void BM_StatementReader(benchmark::State& state) {
    const std::string path =
        WriteFile("stmt" + std::to_string(state.range(0)), StatementFileText(state.range(0)));
    for (auto _ : state) {
        const std::string statement = ReadStatementUncached(path);
        benchmark::DoNotOptimize(statement.data());
    }
}
BENCHMARK(BM_StatementReader)->Arg(2)->Arg(10)->Arg(100)->Arg(999)->Unit(benchmark::kMicrosecond);

// 99 parameters of the given size into $parm01 .. $parm99 in order.
void BM_ReplaceParms(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> parms;
    std::string base = " UPDATE orders SET status = '";
    for (int k = 1; k <= 99; ++k) {
        parms.emplace_back(size, static_cast<char>('a' + k % 26));
        base += Placeholder(k);
    }
    base += "' WHERE id = 815";
    for (auto _ : state) {
        std::string statement = base;
        statement::ReplaceParms(statement, parms);
        benchmark::DoNotOptimize(statement.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 99));
}
BENCHMARK(BM_ReplaceParms)->RangeMultiplier(8)->Range(1024, 1 << 20)->Unit(benchmark::kMillisecond);

// All of our own work in a typical run, from the key file to the statement
// ready for the driver.
void BM_OwnWork(benchmark::State& state) {
    const std::string keyPath = WriteFile("key", kKey);
    chmod(keyPath.c_str(), 0600);
    setenv("ZANDOREX_KEY_FILE", keyPath.c_str(), 1);
    const std::string sysPath = WriteFile("sys-typical", SystemFileText(4));
    const std::string iniPath = WriteFile("stmt-typical", StatementFileText(2));
    const std::vector<std::string> parms = {"815"};
    for (auto _ : state) {
        const sysfile::KeyFile keyFile = sysfile::LoadDecryptionKey();
        const std::string text = platform::ReadTextFile(sysPath).value_or(std::string());
        const auto values =
            sysfile::LookUpConnectionValues(text, sysfile::Cipher(keyFile.key.View()));
        benchmark::DoNotOptimize(values.dbSys.View().data());
        std::string statement = ReadStatementUncached(iniPath);
        statement::ReplaceParms(statement, parms);
        benchmark::DoNotOptimize(statement.data());
    }
}
BENCHMARK(BM_OwnWork)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
