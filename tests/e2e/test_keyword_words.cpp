// A keyword word with letters after a listed one names nothing on the list: a level type "+/0x" is no
// "+/0". The program says so with its line and ends with exit status 1 whichever file brings the line,
// a definition file or an all-settings file; the listed word itself loads silently.
#include <gtest/gtest.h>

#include <string>

#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

const std::string kShippedCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

// The text with its first line that begins with `from` given as `to` in its place.
std::string WithLine(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find("\n" + from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, to);
    return text;
}

class KeywordWords : public ScriptRunTest {};

TEST_F(KeywordWords, ALevelTypeWithLettersAfterAListedWordIsReportedInEveryFile)
{
    // An all-settings file as the program writes it, over the shipped cell.
    write("cell.def", ReadFile(kShippedCell));
    ASSERT_EQ(run("load definition ./cell.def\nsave setting.allvorna ./saved.all\n"), 0) << log;
    const std::string all = ReadFile(dir / "saved.all");
    ASSERT_NE(all.find("\nleveltype : +/0"), std::string::npos) << all;

    for (const std::string& word : {std::string("+/0"), std::string("+/0x")}) {
        SCOPED_TRACE(word);
        const bool wrong = word != "+/0";
        write("level.def", WithLine(ReadFile(kShippedCell), "leveltype : +/0", "leveltype : " + word + "\t"));
        EXPECT_EQ(run("load definition ./level.def\n"), wrong ? 1 : 0) << log;
        if (wrong) {
            EXPECT_NE(log.find("the line gives \"+/0x\""), std::string::npos) << log;
        }

        write("level.all", WithLine(all, "leveltype : +/0", "leveltype : " + word + "\t"));
        EXPECT_EQ(run("load allvorna ./level.all\n"), wrong ? 1 : 0) << log;
        if (wrong) {
            EXPECT_NE(log.find("the line gives \"+/0x\""), std::string::npos) << log;
        }
    }
}

}  // namespace
