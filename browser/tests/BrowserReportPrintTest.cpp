// Printing a report: a PDF written offscreen holds every row, in the order shown, over as many pages as
// the rows need; the PDF's text is read back through its fonts' ToUnicode tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QPdfWriter>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "browser/BrowserTextView.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/ReportPrint.h"

namespace kesto {
namespace {

// Unpacks one zlib stream held in memory, collecting the output in 16 KB pieces. Returns an empty
// string when the data isn't zlib or breaks off early, which the caller takes as a sign that the
// stream wasn't compressed.
std::string InflatePdfStream(const std::string& packed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // The whole input is supplied at once, so the loop runs until the stream's own end mark or an
    // error. Bytes after the end mark, such as the line break before "endstream", are left unread.
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string();
}

// The text shown by the text operators of a PDF, the strings one after another.
std::string PdfText(const std::string& pdf) {
  // Works in three passes: collect and unpack the streams, build the glyph table from them, then
  // translate the shown strings. The table has to be complete first, because a font's table may
  // stand behind the pages that use it.
  std::vector<std::string> streams;
  for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at)) {
    // 7 is the length of "stream\n". The search later resumes behind "endstream", since that word
    // with its line break would otherwise match as the start of another stream.
    const size_t begin = at + 7;
    const size_t end = pdf.find("endstream", begin);
    if (end == std::string::npos) break;
    const std::string inflated = InflatePdfStream(pdf.substr(begin, end - begin));
    streams.push_back(inflated.empty() ? pdf.substr(begin, end - begin) : inflated);
    at = end + 9;  // past "endstream"
  }
  // The ToUnicode tables: "<glyph> <code>" pairs, and ranges "<first> <last> <code>" or
  // "<first> <last> [<code> ...]".
  std::map<unsigned, char> glyphs;
  auto hex = [](const std::string& h) { return unsigned(std::stoul(h, nullptr, 16)); };
  // Hands the text between each "begin<name>" and "end<name>" to the callback; the 5 is the length
  // of "begin".
  auto section = [](const std::string& s, const std::string& name, auto each) {
    for (size_t at = s.find("begin" + name); at != std::string::npos; at = s.find("begin" + name, at + 1)) {
      const size_t end = s.find("end" + name, at);
      each(s.substr(at + 5 + name.size(), end - at - 5 - name.size()));
    }
  };
  const std::regex pair("<([0-9a-fA-F]{4})>\\s*<([0-9a-fA-F]{4})>");
  const std::regex range("<([0-9a-fA-F]{4})>\\s*<([0-9a-fA-F]{4})>\\s*(<[0-9a-fA-F]{4}>|\\[[^\\]]*\\])");
  for (const std::string& s : streams) {
    section(s, "bfchar", [&](const std::string& body) {
      // A pair <0024> <0041> makes glyph 0x24 an "A". Only the low byte of the code is kept,
      // enough for the plain ASCII texts this test looks for.
      for (std::sregex_iterator m(body.begin(), body.end(), pair), e; m != e; ++m) glyphs[hex((*m)[1])] = char(hex((*m)[2]));
    });
    section(s, "bfrange", [&](const std::string& body) {
      for (std::sregex_iterator m(body.begin(), body.end(), range), e; m != e; ++m) {
        const unsigned first = hex((*m)[1]), last = hex((*m)[2]);
        const std::string target = (*m)[3];
        std::istringstream codes(target.substr(1, target.size() - 2));
        std::string code;
        for (unsigned g = first; g <= last; ++g) {
          if (target[0] == '<') {
            // With one start code the codes count up along with the glyphs: <0003> <0005> <0041>
            // gives 3 = A, 4 = B and 5 = C. In the bracketed form each glyph takes the next listed
            // code instead.
            glyphs[g] = char(hex(target.substr(1, 4)) + (g - first));
          } else if (codes >> code) {
            glyphs[g] = char(hex(code.substr(1, 4)));
          }
        }
      }
    });
  }
  std::string text;
  const std::regex shown("<([0-9a-fA-F]+)>");
  for (const std::string& s : streams) {
    // Only streams with text-showing operators are read; otherwise the hex numbers of the tables
    // themselves would be taken for shown text.
    if (s.find(" Tj") == std::string::npos && s.find("TJ") == std::string::npos) continue;
    for (std::sregex_iterator m(s.begin(), s.end(), shown), e; m != e; ++m) {
      const std::string hex = (*m)[1];
      // Each glyph number takes four hex digits, so <00240025> is two glyphs. Glyphs without a
      // table entry add nothing.
      for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const auto found = glyphs.find(unsigned(std::stoul(hex.substr(i, 4), nullptr, 16)));
        // Qt's tables give the blank's glyph the code of a tab.
        if (found != glyphs.end()) text += found->second == '\t' ? ' ' : found->second;
      }
    }
  }
  return text;
}

// Prints 90 messages to a PDF in the temporary folder. The numbers in the titles are padded to
// three digits so that sorting by text gives the same order as counting.
class ReportPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::BrowserTestApp();
    m_list.SetWatchSwitch(false);
    for (int i = 0; i < 90; ++i) {
      auto record = std::make_unique<MessageRecord>();
      record->id = i + 1;
      char title[32];
      std::snprintf(title, sizeof title, "Promo%03d", i);
      record->title = title;
      record->author = "Desk";
      // One row has a missing file, to show that such rows are printed like the others.
      record->fileState = i == 5 ? FileMissing : FileExists;
      m_list.Add(std::move(record));
    }
    m_view.SetRecordList(&m_list);
    m_view.Header().InitSortMarks(int(m_view.ColumnNames().size()));
    // The process id in the name keeps test runs at the same time from writing to one file.
    m_pdf = std::filesystem::temp_directory_path() / ("kesto-report-print-" + std::to_string(::getpid()) + ".pdf");
  }
  void TearDown() override { std::filesystem::remove(m_pdf); }

  std::string Print(int* pages) {
    {
      // The inner block destroys the writer before the file is opened for reading, so the PDF is
      // finished by then.
      QPdfWriter writer(QString::fromStdString(m_pdf.string()));
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setResolution(150);
      *pages = PrintReport(m_view, writer, "Messages");
    }
    std::ifstream in(m_pdf, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  CMessageList m_list;
  CBrowserMessageTextView m_view;
  std::filesystem::path m_pdf;
};

TEST_F(ReportPrintTest, EveryRowReachesThePdfInTheOrderShown) {
  int pages = 0;
  const std::string pdf = Print(&pages);
  ASSERT_GT(pages, 1) << "90 rows need more than one page";
  size_t pageObjects = 0;
  // The line break in the search text keeps the page tree's "/Type /Pages" out of the count.
  for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1)) ++pageObjects;
  EXPECT_EQ(pageObjects, size_t(pages));

  const std::string text = PdfText(pdf);
  ASSERT_NE(text.find("Messages"), std::string::npos) << text.substr(0, 300);
  for (const std::string& column : m_view.ColumnNames()) EXPECT_NE(text.find(column), std::string::npos) << column;
  size_t last = 0;
  for (int i = 0; i < 90; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Promo%03d", i);
    const size_t at = text.find(title);
    ASSERT_NE(at, std::string::npos) << title;
    // Each title must stand no earlier than the one before it, which proves the order across page
    // breaks as well as within a page.
    EXPECT_GE(at, last) << title << " comes after the row before it";
    last = at;
  }
  EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos);

  // Sorted the other way, the last title is printed first.
  m_view.OnColumnClick(0);
  // The click reverses the first column's order, and the second print overwrites the first file,
  // whose text has already been read.
  const std::string reversed = PdfText(Print(&pages));
  EXPECT_LT(reversed.find("Promo089"), reversed.find("Promo000"));
}

}  // namespace
}  // namespace kesto
