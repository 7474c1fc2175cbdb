#include "scan/message_identity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "qwk_writer.h"

namespace {

std::string Header(const qwk::Message& message) {
  return qwk::MessageBlocks(message, 1).substr(0, kBlockSize);
}

std::string TextBlocks(const qwk::Message& message) {
  return qwk::MessageBlocks(message, 1).substr(kBlockSize);
}

// The identities as the scan takes them: the text fed in pieces of the sizes given (in blocks),
// the last piece taking what is left.
MessageIdentities Piecewise(const std::string& header, const std::string& text,
                            const std::vector<std::size_t>& pieces = {}, bool wantBlocks = true) {
  MessageIdentity identity;
  StartMessageIdentity(identity, header.data(), text.size() / kBlockSize, wantBlocks);
  std::size_t at = 0;
  for (const std::size_t blocks : pieces) {
    if (at >= text.size()) break;
    const std::size_t size = std::min(blocks * kBlockSize, text.size() - at);
    FeedMessageIdentity(identity, std::string_view(text).substr(at, size));
    at += size;
  }
  if (at < text.size()) FeedMessageIdentity(identity, std::string_view(text).substr(at));
  return EndMessageIdentity(identity);
}

// Every identity the same, and present alike.
void ExpectSameIdentities(const MessageIdentities& a, const MessageIdentities& b) {
  EXPECT_EQ(a.text, b.text) << "the text identity";
  ASSERT_EQ(a.haveMsgid, b.haveMsgid);
  if (a.haveMsgid) {
    EXPECT_EQ(a.msgid, b.msgid) << "the MSGID identity";
  }
  ASSERT_EQ(a.haveBlocks, b.haveBlocks);
  if (a.haveBlocks) {
    EXPECT_EQ(a.blocks, b.blocks) << "the identity of the text blocks";
  }
}

MessageIdentities IdentitiesOf(const qwk::Message& message) {
  const std::string header = Header(message);
  const std::string text = TextBlocks(message);
  const MessageIdentities plain = PlainMessageIdentities(header.data(), text);
  {
    SCOPED_TRACE("in one piece");
    ExpectSameIdentities(Piecewise(header, text), plain);
  }
  {
    SCOPED_TRACE("block by block");
    ExpectSameIdentities(Piecewise(header, text, {1, 1, 1, 1, 1, 1, 1, 1}), plain);
  }
  return plain;
}

// Two messages are one when either identity is the same: the text identity, or the MSGID one.
bool SameMessage(const qwk::Message& a, const qwk::Message& b) {
  const MessageIdentities first = IdentitiesOf(a);
  const MessageIdentities second = IdentitiesOf(b);
  return first.text == second.text ||
         (first.haveMsgid && second.haveMsgid && first.msgid == second.msgid);
}

qwk::Message Message(std::string text) {
  qwk::Message message;
  message.from = "JOHN SMITH";
  message.text = std::move(text);
  return message;
}

struct SameCase {
  const char* what;
  qwk::Message a;
  qwk::Message b;
  bool same;
};

qwk::Message With(qwk::Message message, void (*change)(qwk::Message&)) {
  change(message);
  return message;
}

TEST(MessageIdentity, WhatMakesTwoMessagesTheSame) {
  const qwk::Message plain = Message("Hello\nthere\n");
  const qwk::Message withId = Message("\x01MSGID: 2:5020/1 12345678\nHello\n");
  const qwk::Message hello = Message("Hello\n");
  std::string manyLines;
  std::string manyLinesCrLf;
  for (int i = 0; i < 200; ++i) {
    manyLines += "line " + std::to_string(i) + "\n";
    manyLinesCrLf += "line " + std::to_string(i) + "  \r\n";
  }
  std::string oneOther = manyLines;
  oneOther[oneOther.rfind("line 150")] = 'L';
  const std::vector<SameCase> cases = {
      {"200 lines, one of them another", Message(manyLines), Message(oneOther), false},
      {"200 lines with other line ends and trailing blanks", Message(manyLines),
       Message(manyLinesCrLf), true},
      {"a copy", plain, plain, true},
      {"another message number and status", plain,
       With(plain, [](qwk::Message& m) { m.number = 77; }), true},
      {"another time", plain, With(plain, [](qwk::Message& m) { m.time = "12:31"; }), false},
      {"another date", plain, With(plain, [](qwk::Message& m) { m.date = "01-16-94"; }), false},
      {"another To", plain, With(plain, [](qwk::Message& m) { m.to = "SYSOP"; }), false},
      {"another From", plain, With(plain, [](qwk::Message& m) { m.from = "JOHN SMYTH"; }), false},
      {"another subject", plain, With(plain, [](qwk::Message& m) { m.subject = "Re: Hello"; }),
       false},
      {"another text", plain, Message("Hello\nthere!\n"), false},
      {"the same MSGID with another text and header", withId,
       With(Message("\x01MSGID: 2:5020/1 12345678\nBye\n"),
            [](qwk::Message& m) { m.from = "SOMEONE ELSE"; }),
       true},
      {"the MSGID's blanks around its value", withId,
       Message("\x01MSGID:   2:5020/1 12345678   \nBye\n"), true},
      {"an @MSGID line gives the same value", withId, Message("@MSGID: 2:5020/1 12345678\nBye\n"),
       true},
      {"another MSGID and another text", withId, Message("\x01MSGID: 2:5020/1 12345679\nBye\n"),
       false},
      {"another MSGID, but the same header and text", withId,
       Message("\x01MSGID: 2:5020/1 12345679\nHello\n"), true},
      {"the first MSGID line decides", Message("\x01MSGID: 2:5020/1 12345678\nBye\n"),
       Message("\x01MSGID: 2:5020/1 12345678\n\x01MSGID: other\nHello\n"), true},
      {"a MSGID inside a line is text", Message("see \x01MSGID: 1\n"),
       Message("see \x01MSGID: 2\n"), false},
      {"the same text without its kludge lines", withId, hello, true},
      {"kludge lines of both kinds", Message("@TZUTC: 0300\n\x01PID: GoldED+ 1.1.5\nHello\n"),
       hello, true},
      {"\"@\" and a word of small letters is text", Message("@home: x\nHello\n"), hello, false},
      {"\"@:\" is text", Message("@: x\nHello\n"), hello, false},
      {"SEEN-BY lines and PATH",
       Message("Hello\nSEEN-BY: 5020/1 2\nSEEN-BY: 5020/3\n\x01PATH: 5020/1\n"), hello, true},
      {"SEEN-BY without its colon is text", Message("Hello\nSEEN-BY 5020/1\n"), hello, false},
      {"empty lines and lines of blanks and NULs",
       Message("\nHello\n\n   \n" + std::string(3, '\0') + "\nthere\n\n"), plain, true},
      {"trailing blanks and NULs of each line",
       Message("Hello  \nthere" + std::string(2, '\0') + "\n"), plain, true},
      {"leading blanks count", Message(" Hello\nthere\n"), plain, false},
      {"CR LF line ends", Message("Hello\r\nthere\r\n"), plain, true},
      {"CR line ends", Message("Hello\rthere\r"), plain, true},
      {"the rest of a kludge line cut by a byte 227",
       Message(
           "\x01MSGID: 2:5020/1 1\n\x01REPLYTO 2:5020/1 \x82\xA0\xE3\xE1\xEF\n\x01PID: x\nHello\n"),
       hello, true},
      {"the rest of a kludge line with empty lines around it",
       Message("\x01REPLYTO x\n\n rest \n\n\x01PID: x\nHello\n"), hello, true},
      {"two lines between kludge lines stay", Message("\x01REPLYTO x\nab\ncd\n\x01PID: x\nHello\n"),
       hello, false},
      {"a line after the last kludge line stays", Message("Hello\n\x01PATH: 5020/1\nrest\n"), hello,
       false},
      {"trailing blanks of the last block do not count", plain, Message("Hello\nthere\n       "),
       true},
      {"a whole block of blanks at the end does not count", plain,
       Message("Hello\nthere\n" + std::string(200, ' ')), true},
      {"blanks inside the text count", Message("Hello there\n"), Message("Hello  there\n"), false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameMessage(c.a, c.b), c.same);
  }
}

// The identity that ledgers of the first layout hold for a message without a MSGID: the header
// fields with the whole text blocks, only the last block's trailing blanks and NULs not counted. It
// must stay exactly as it was, or those ledgers would count their messages again.
TEST(MessageIdentity, TheIdentityOfTheTextBlocksStaysAsItWas) {
  const std::vector<std::pair<qwk::Message, qwk::Message>> differ = {
      {Message("Hello\nthere\n"), Message("Hello\nthere\n" + std::string(200, ' '))},
      {Message("Hello\n"), Message("\x01PID: x\nHello\n")},
      {Message("\x01MSGID:\nHello\n"), Message("\x01MSGID:   \nHello\n")},
  };
  for (const auto& [a, b] : differ) {
    const MessageIdentities first = IdentitiesOf(a);
    const MessageIdentities second = IdentitiesOf(b);
    ASSERT_TRUE(first.haveBlocks && second.haveBlocks);
    EXPECT_NE(first.blocks, second.blocks);
  }
  // The bytes it is made of, and that a message with a MSGID has none.
  const qwk::Message message = Message("Hello\n");
  const std::string header = Header(message);
  std::string text = TextBlocks(message);
  while (text.back() == ' ') text.pop_back();
  EXPECT_EQ(IdentitiesOf(message).blocks, DigestOf("T" + header.substr(8, 88) + text));
  EXPECT_FALSE(IdentitiesOf(Message("\x01MSGID: 1:1/1 1\nHello\n")).haveBlocks);
  // Made only when asked for.
  EXPECT_FALSE(Piecewise(header, TextBlocks(message), {}, false).haveBlocks);
}

TEST(MessageIdentity, AMessageWithoutTextIsItsHeader) {
  qwk::Message message = Message("");
  const std::string header = Header(message);
  ExpectSameIdentities(Piecewise(header, ""), PlainMessageIdentities(header.data(), ""));
  message.subject = "Other";
  const std::string other = Header(message);
  EXPECT_NE(PlainMessageIdentities(other.data(), "").text,
            PlainMessageIdentities(header.data(), "").text);
  EXPECT_NE(PlainMessageIdentities(other.data(), "").blocks,
            PlainMessageIdentities(header.data(), "").blocks);
}

// Text of the bytes that matter most to the MSGID search and to the lines the text identity keeps,
// in any order and piece sizes: the piecewise reading must agree with the plain line-by-line one.
// The long runs of blanks and NULs reach past what the text identity holds back of a line cut by
// a piece's end.
TEST(MessageIdentity, PiecewiseReadingAgreesWithThePlainReading) {
  std::mt19937 random(20261224);
  const std::vector<std::string> atoms = {"\x01",
                                          "@",
                                          "MSGID:",
                                          "MSGID",
                                          "MSG",
                                          " ",
                                          "  ",
                                          "\xE3",
                                          "\r",
                                          "\n",
                                          std::string(1, '\0'),
                                          "abc",
                                          "2:5020/1 12345",
                                          "\x01MSGID: ",
                                          "@MSGID:",
                                          std::string(130, ' '),
                                          "x",
                                          "SEEN-BY:",
                                          "SEEN",
                                          "S",
                                          "@PID:",
                                          "@A-1",
                                          ":",
                                          "\x01PATH: 5020/1\xE3",
                                          std::string(300, ' '),
                                          std::string(140, '\0') + " " + std::string(140, '\0'),
                                          std::string(400, 'y')};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int atomsInText = static_cast<int>(random() % 60);
    for (int i = 0; i < atomsInText; ++i) text += atoms[random() % atoms.size()];
    text.resize((text.size() + kBlockSize - 1) / kBlockSize * kBlockSize,
                random() % 2 == 0 ? ' ' : '\0');
    qwk::Message message = Message("");
    message.time = random() % 2 == 0 ? "12:30" : "12:31";
    const std::string header = Header(message);
    std::vector<std::size_t> pieces;
    for (int i = 0; i < 6; ++i) pieces.push_back(1 + random() % 3);
    const MessageIdentities plain = PlainMessageIdentities(header.data(), text);
    SCOPED_TRACE(round);
    ExpectSameIdentities(Piecewise(header, text), plain);
    ExpectSameIdentities(Piecewise(header, text, pieces), plain);
    const MessageIdentities noBlocks = Piecewise(header, text, pieces, false);
    EXPECT_EQ(noBlocks.text, plain.text);
    EXPECT_FALSE(noBlocks.haveBlocks);
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

}  // namespace
