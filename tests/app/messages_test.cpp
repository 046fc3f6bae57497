#include "app/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

sysfile::KeyFile Problem(const std::string& path, sysfile::KeyProblem problem) {
    sysfile::KeyFile file;
    file.path = path;
    file.problem = problem;
    return file;
}

TEST(KeyMessage, NamesTheFileAndWhatIsWrong) {
    const std::string path = "/etc/zandorex/key";
    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kUnreadable)),
              "Schluesseldatei '/etc/zandorex/key' kann nicht gelesen werden");
    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kTooLarge)),
              "Schluesseldatei '/etc/zandorex/key' ist zu gross (mehr als 65536 Bytes)");
    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kOpenToOthers)),
              "Schluesseldatei '/etc/zandorex/key' ist fuer andere zugaenglich: Zugriffsrechte "
              "auf 0600 setzen");
    EXPECT_EQ(app::KeyMessage(Problem(path, sysfile::KeyProblem::kNone)), "");
}

TEST(KeyMessage, StaysOneLine) {
    EXPECT_EQ(app::KeyMessage(Problem("/tmp/bad\nname\x7f\t", sysfile::KeyProblem::kUnreadable)),
              "Schluesseldatei '/tmp/bad?name?\?' kann nicht gelesen werden");  // no trigraph
}

}  // namespace
