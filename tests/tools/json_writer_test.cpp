// The --json documents' writer: strings escaped so that any name or text a package holds
// reaches a reader as JSON, and the shapes a document is built of.
#include "tools/json_writer.h"

#include <gtest/gtest.h>

#include "tests/support/json_fields.h"
#include "tools/signature_report.h"

namespace {

using tool::JsonString;

TEST(JsonString, EscapesWhatJsonOrATerminalCannotTakeAndKeepsTheRest) {
  struct Case {
    const char* why;
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "SETUP.EXE", "\"SETUP.EXE\""},
      {"quote and backslash", "say \"C:\\x\"", "\"say \\\"C:\\\\x\\\"\""},
      {"line breaks and tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {"other C0 controls and DEL", std::string("\x00\x01\x1B\x1F\x7F", 5),
       "\"\\u0000\\u0001\\u001B\\u001F\\u007F\""},
      {"C1 controls", "\xC2\x80\xC2\x9F", "\"\\u0080\\u009F\""},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"UTF-8 kept: two, three and four bytes", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\xA6",
       "\"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\xA6\""},
      {"a Latin-1 byte, not UTF-8", "caf\xE9", "\"caf\\uFFFD\""},
      {"a cut sequence", "\xE2\x82", "\"\\uFFFD\\uFFFD\""},
      {"an overlong slash", "\xC0\xAF", "\"\\uFFFD\\uFFFD\""},
      {"an encoded surrogate", "\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.why;
}

// Every byte value, alone and after a lead byte, gives a string Python's parser takes.
TEST(JsonString, AnyBytesMakeAStringAStrictParserReads) {
  std::string all;
  // Each byte value appears alone and after the lead byte C3, so it is met both as a lone byte and
  // as a possible continuation byte: 768 bytes in all.
  for (int b = 0; b < 256; ++b) {
    all += char(b);
    all += "\xC3";
    all += char(b);
  }
  harness::JsonFields fields = harness::ReadJson("{\"s\": " + JsonString(all) + "}");
  // ReadJson parses the whole document, and the key is present only if the string was read.
  EXPECT_EQ(fields.count("s"), 1u);
}

TEST(JsonWriter, NestsObjectsAndArraysEmptyOnesToo) {
  tool::JsonWriter json;
  // Calls chain. The output is indented by two spaces per level, empty containers are written as
  // {} and [], and the largest uint64_t value is written in full.
  json.BeginObject()
      .Key("a")
      .Number(18446744073709551615u)
      .Key("b")
      .BeginArray()
      .Bool(true)
      .Null()
      .EndArray();
  json.Key("c").BeginObject().EndObject().Key("d").BeginArray().EndArray();
  // OptionalString writes null for nullopt and a string otherwise.
  json.Key("e").OptionalString(std::nullopt).Key("f").OptionalString("x").EndObject();
  EXPECT_EQ(json.Text(),
            "{\n"
            "  \"a\": 18446744073709551615,\n"
            "  \"b\": [\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": null,\n"
            "  \"f\": \"x\"\n"
            "}\n");
}

// Names as Windows and RFC 4514 show them, the most specific attribute first.
TEST(SignatureNames, MostSpecificFirstUnknownAttributesByIdentifier) {
  std::vector<tool::NameAttribute> name = {
      {"2.5.4.6", "SE"}, {"2.5.4.10", "Acme, \"Ltd\""}, {"1.2.3.4", "x"}, {"2.5.4.3", "Acme Installer"}};
  // The attributes come out in the reverse of the order given. An unknown one is written as OID.
  // followed by its dotted identifier. A value holding a comma or a quote is put in quotes, with
  // each inner quote doubled.
  EXPECT_EQ(tool::NameText(name), "CN=Acme Installer, OID.1.2.3.4=x, O=\"Acme, \"\"Ltd\"\"\", C=SE");
  EXPECT_EQ(tool::NameText({}), "");
  EXPECT_EQ(tool::DigestName("2.16.840.1.101.3.4.2.1"), "sha256");
  EXPECT_EQ(tool::DigestName("1.3.14.3.2.26"), "sha1");
  // An identifier with no known digest name is returned as it is.
  EXPECT_EQ(tool::DigestName("1.2.3.4"), "1.2.3.4");
  // Times are printed in UTC, marked Z.
  EXPECT_EQ(tool::TimeText({2025, 1, 2, 3, 4, 5}), "2025-01-02T03:04:05Z");
}

}  // namespace
