// The command line: --help and --version answer without a terminal; anything else is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flow/Options.h"

namespace {

// Reads the whole stream back. The rewind is needed because the writes left the position at the
// end, and a stream open for update must be repositioned between writing and reading. The
// character stays an int until EOF is ruled out, so a 0xFF byte is not taken for the end.
std::string Contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct OptionCase {
  std::vector<const char*> args;
  int status;  // -1: the program runs
  const char* out_has;
  const char* err_has;
};

TEST(OptionsTest, HelpAndVersionAnswerUnknownOnesAreRefused) {
  const OptionCase cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, "FUGGVENY_GRAPHICS", ""},
      {{"-h"}, 0, "Exit status:", ""},
      {{"--version"}, 0, "fuggveny 1.0.0\nLicense: MIT\n", ""},
      {{"--help", "--bogus"}, 0, "Usage: fuggveny", ""},  // the first one decides
      {{"--bogus"}, 2, "", "fuggveny: unknown option '--bogus'"},
      {{"-x"}, 2, "", "unknown option '-x'"},
      {{"plot.txt"}, 2, "", "unexpected argument 'plot.txt'"},
      {{"--"}, 2, "", "unknown option '--'"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"fuggveny"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    const auto status = HandleOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    // An empty status means the program goes on, so it is folded into the table's -1.
    EXPECT_EQ(status.value_or(-1), c.status);
    const std::string out_text = Contents(out);
    const std::string err_text = Contents(err);
    // Searching for "" finds it at position 0, so an empty expectation passes here; the branches
    // below check the stream that must stay empty.
    EXPECT_NE(out_text.find(c.out_has), std::string::npos) << out_text;
    EXPECT_NE(err_text.find(c.err_has), std::string::npos) << err_text;
    if (c.status == 2) {
      EXPECT_TRUE(out_text.empty());
      EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), 1) << err_text;
    } else {
      EXPECT_TRUE(err_text.empty()) << err_text;
    }
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
