#include "platform/vcl/RichEditRtf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "tests/common/TestEnv.h"

namespace {

// The colour and style are set at the new caret position before the text goes in, so that the
// inserted run takes them.
void Write(TRichEdit* edit, TColor color, TFontStyles style, const std::string& text) {
  edit->SetSelStart(edit->GetTextLen() - 1);
  edit->SelAttributes->SetColor(color);
  edit->SelAttributes->SetStyle(style);
  edit->SetSelText(text);
}

// Returns an empty string if the command can't start and drops its exit status, so callers judge
// by the output alone.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct RichText : ::testing::Test {
  TForm* form = new TForm(nullptr);
  TRichEdit* edit = new TRichEdit(form);
  ~RichText() override { delete form; }
};

TEST_F(RichText, RtfCarriesColoursUnderlineAndEscapedText) {
  Write(edit, clBlack, 0, "plain {braces} back\\slash\n");
  Write(edit, 255, 0, "rouge\n");
  Write(edit, 0x8000, fsUnderline, "Fin des vérifications\n");
  Write(edit, clBlack, 0, "€ → fin\n");
  std::string rtf = RichEditToRtf(edit);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // Red is the low byte of a TColor: 255 gives red 255, and 0x8000 gives green 128.
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find("\\red0\\green128\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find("plain \\{braces\\} back\\\\slash"), std::string::npos);
  EXPECT_NE(rtf.find("\\ul Fin des v\\'e9rifications"), std::string::npos);
  EXPECT_NE(rtf.find("\\'80 \\u8594\\'3f fin"), std::string::npos);
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass.
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST_F(RichText, AStandardReaderReadsTheSavedFileBackWithItsColours) {
  Write(edit, clBlack, 0, "Sauvegarde Demo de a vers b\n");
  Write(edit, 255, 0, "répertoire inexistant\n");
  Write(edit, 0x8000, fsUnderline, "Fin des sauvegardes\n");
  std::string path = testenv::MakeDir("rtf") + "/journal.rtf";
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_TRUE(SaveRichEditRtf(edit, handle));
  close(handle);
  std::string html = RunCommand("unrtf --html '" + path + "' 2>/dev/null");
  EXPECT_NE(html.find("<font color=\"#ff0000\">r&eacute;pertoire inexistant</font>"), std::string::npos) << html;
  EXPECT_NE(html.find("<font color=\"#008000\"><u>Fin des sauvegardes</u></font>"), std::string::npos) << html;
  EXPECT_NE(html.find("<font color=\"#000000\">Sauvegarde Demo de a vers b</font>"), std::string::npos) << html;
  // A full disk: the failure and its reason come back.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(SaveRichEditRtf(edit, full));
  EXPECT_EQ(errno, ENOSPC);
  close(full);
}

}  // namespace
