// The run and --rekey judge a current key alike: a value that the run takes
// as sealed with another key is one the re-key refuses to re-seal, and back,
// named at the same lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "app/setup.h"
#include "sysfile/cipher.h"
#include "sysfile/rekey.h"
#include "tests/support/tempdir.h"

namespace {

// Many system files of one catch-all record, as a site's templates make
// them, sealed with one key and read with another: the record answers every
// lookup that it is not barred from, so each lookup's rule judges it.
TEST(Fit, RunAndRekeyRefuseTheSameCatchAllValues) {
    const TempDir dir;
    const std::string wrongKey = "ein anderer Schluessel";
    setenv("ZANDOREX_KEY_FILE", dir.Write("key", wrongKey + "\n", 0600).c_str(), 1);
    const sysfile::Cipher right("Kx7#pQ2"), wrong(wrongKey), to("neu");
    const std::string shapes[] = {"\n1;ANY;", "K;S;1\n0;ANY;", "K;S;1\n0;LOGIN;", "K;S\n5;LOGIN;",
                                  "K;S;1\n0;PASS;"};
    std::mt19937 random(34);
    std::uniform_int_distribution<int> length(1, 20), byte(0x21, 0x7E);
    int refused = 0, files = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string plain(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : plain) c = static_cast<char>(byte(random));
        const std::string& shape = shapes[static_cast<std::size_t>(i) % std::size(shapes)];
        const std::string file = shape + right.Encrypt(plain) + "\n";
        app::SetUp setUp(dir.Write("sys.ini", file));
        const bool runRefuses = setUp.ReadValues() == app::ValuesRead::kUnfit;
        const std::vector<std::size_t> rekeyLines = sysfile::Rekey(file, wrong, to).unfitLines;
        ASSERT_EQ(runRefuses, !rekeyLines.empty()) << "file " << i << ": " << shape;
        // And at the same lines.
        std::vector<std::size_t> runLines;
        for (const app::Finding& finding : setUp.Findings())
            if (finding.kind == app::FindingKind::kKeyDoesNotFitFile)
                runLines = finding.Get<app::Finding::UnfitLines>().lines;
        ASSERT_EQ(runLines, rekeyLines) << "file " << i << ": " << shape;
        refused += runRefuses;
        ++files;
    }
    unsetenv("ZANDOREX_KEY_FILE");
    // A catch-all record that answers DATABASE must hold a printable name:
    // garbage passes that only rarely. A PASS record holds anything.
    EXPECT_GT(refused, files * 4 / 5 * 98 / 100) << refused;
}

}  // namespace
