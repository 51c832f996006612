// mvfind's one-shot searches and options: the result lines on the output stream, compared whole.
#include "tools/mvfind/one_shot.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/mvfind/sample_catalog.h"

namespace mv::test {
namespace {

// Runs one search per call on a catalog in the scratch directory and compares exit status, output
// and error text whole. OneShot opens a new Catalog for each search and lets it go before
// returning, so no search state passes from case to case. The statuses are 0 for lines printed, 1
// for none and 2 for a catalog that did not open. The option test stands apart: it needs no
// machine and only feeds name and value pairs to the parser.
class MvfindOneShotTest : public MvfindFixture {
 protected:
  struct Run {
    int code;
    std::string out, err;
  };
  Run OneShot(SearchKind kind, const std::string& value) {
    Catalog catalog(machine, nullptr);
    std::ostringstream out, err;
    int code = RunOneShot(catalog, MvfindOptions{kind, value}, out, err);
    return Run{code, out.str(), err.str()};
  }
  static std::string Lines(std::initializer_list<size_t> which) {
    std::string text;
    for (size_t i : which) text += kSampleOneShotLines[i] + "\n";
    return text;
  }
};

TEST_F(MvfindOneShotTest, EachSearchPrintsItsResultLinesAndSaysWhetherItFoundAny) {
  BuildCatalog(kSampleCards);
  struct Case {
    SearchKind kind;
    std::string value, out;
    int code;
  };
  // "UNZIP" finds nothing because a file search wants the whole name, in either case. CHESS.ZIP is
  // not among the "zip" lines: only descriptions are searched. A category search ends with the
  // first run of its cards, so "utl" gives 0 and 1 but not 4.
  const Case cases[] = {
      {SearchKind::kFile, "unzip.exe", Lines({4}), 0},
      {SearchKind::kFile, "UNZIP", "", 1},
      {SearchKind::kText, "zip", Lines({0, 1, 2, 4}), 0},
      {SearchKind::kText, "", Lines({0, 1, 2, 3, 4, 5}), 0},
      {SearchKind::kText, "floppy", "", 1},
      {SearchKind::kCategory, "utl", Lines({0, 1}), 0},
      {SearchKind::kCategory, "GAM", Lines({2, 3}), 0},
      {SearchKind::kCategory, "XYZ", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Run run = OneShot(c.kind, c.value);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, "");
    // The Catalog is already destroyed here, so a work file still present was left behind.
    EXPECT_FALSE(WorkFileLeft());
  }
}

TEST_F(MvfindOneShotTest, ACatalogThatCannotBeOpenedIsExitStatusTwo) {
  for (SearchKind kind : {SearchKind::kFile, SearchKind::kText, SearchKind::kCategory}) {
    Run run = OneShot(kind, "x");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kind == SearchKind::kText ? "mvfind: vol-idx.crd not found\n"
                                                  : "mvfind: vol-idx.crd not opened, status 6\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "vol-idx.crd")) << "nothing created";
}

TEST(MvfindOptionsTest, OneSearchAtATimeAndAFileSearchNeedsAName) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    SearchKind kind;
    std::string error;
  };
  const Case cases[] = {
      {{{"file", "a.zip"}}, SearchKind::kFile, ""},
      {{{"text", ""}}, SearchKind::kText, ""},
      {{{"cat", "UTL"}}, SearchKind::kCategory, ""},
      {{{"file", ""}}, SearchKind::kFile, "needs a file name"},
      {{{"text", "zip"}, {"cat", "UTL"}}, SearchKind::kCategory, "one search at a time (--file, --text or --cat)"},
  };
  for (const Case& c : cases) {
    MvfindOptions options;
    std::string error;
    // True means the option was recognised, even when its value is refused; the refusal shows only
    // in `error`.
    for (const auto& [name, value] : c.options) EXPECT_TRUE(TakeMvfindOption(name, value, options, error));
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(error, c.error);
  }
  MvfindOptions options;
  std::string error;
  EXPECT_FALSE(TakeMvfindOption("drive", "C:/x", options, error)) << "the launcher's own";
}

}  // namespace
}  // namespace mv::test
