// The operator's language and charset, chosen from the environment as
// gettext tools choose them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/system.h"

namespace {

std::map<std::string, std::string> settings;

const char* Setting(const char* name) {
    const auto it = settings.find(name);
    return it == settings.end() ? nullptr : it->second.c_str();
}

TEST(MessageLocale, LanguageThenLcAllLcMessagesLang) {
    const struct {
        std::map<std::string, std::string> env;
        bool german;
        bool umlauts;
    } cases[] = {
        {{}, false, false},
        {{{"LANG", "de_DE.UTF-8"}}, true, true},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en"}}, false, true},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de"}}, true, true},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_AT:en"}}, true, true},
        // Entries of languages the tool lacks are passed over; none left: English.
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:sv:de"}}, true, true},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr"}}, false, true},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::en:de"}}, false, true},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ""}}, true, true},
        // gettext ignores LANGUAGE under C and POSIX, not under C.UTF-8.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, false, false},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}}, false, false},
        {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, true, true},
        {{{"LANGUAGE", "de"}}, false, false},
        // The first set and not empty of LC_ALL, LC_MESSAGES, LANG.
        {{{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, true, true},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "de"}, {"LANG", "en_US.UTF-8"}}, true, true},
        {{{"LC_MESSAGES", "C"}, {"LANG", "de_DE.UTF-8"}}, false, true},
        // The charset: LC_ALL, LC_CTYPE, LANG; UTF-8 however it is spelt.
        {{{"LANG", "de_CH"}}, true, false},
        {{{"LANG", "de_DE@euro"}}, true, false},
        {{{"LANG", "de_DE.ISO-8859-1"}}, true, false},
        {{{"LANG", "de_DE.utf8"}}, true, true},
        {{{"LANG", "de_DE.UTF-8@euro"}}, true, true},
        {{{"LC_CTYPE", "C"}, {"LANG", "de_DE.UTF-8"}}, true, false},
        {{{"LC_CTYPE", "en_US.UTF-8"}, {"LANG", "de_DE"}}, true, true},
    };
    for (const auto& c : cases) {
        settings = c.env;
        std::string shown;
        for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
        SCOPED_TRACE(shown);
        const platform::MessageLocale chosen = platform::ChooseMessageLocale(Setting);
        EXPECT_EQ(chosen.german, c.german);
        EXPECT_EQ(chosen.umlauts, c.umlauts);
    }
}

}  // namespace
