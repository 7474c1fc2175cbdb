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

// The identity as the scan takes it: the text fed in pieces of the sizes given (in blocks), the
// last piece taking what is left.
Digest Piecewise(const std::string& header, const std::string& text,
                 const std::vector<std::size_t>& pieces = {}) {
  MessageIdentity identity;
  StartMessageIdentity(identity, header.data(), text.size() / kBlockSize);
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

Digest IdentityOf(const qwk::Message& message) {
  const std::string header = Header(message);
  const std::string text = TextBlocks(message);
  const Digest plain = PlainMessageIdentity(header.data(), text);
  EXPECT_EQ(Piecewise(header, text), plain) << "in one piece";
  EXPECT_EQ(Piecewise(header, text, {1, 1, 1, 1, 1, 1, 1, 1}), plain) << "block by block";
  return plain;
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
  const std::vector<SameCase> cases = {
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
       Message("\x01MSGID:   2:5020/1 12345678   \nHello\n"), true},
      {"an @MSGID line gives the same value", withId, Message("@MSGID: 2:5020/1 12345678\nHello\n"),
       true},
      {"another MSGID", withId, Message("\x01MSGID: 2:5020/1 12345679\nHello\n"), false},
      {"the first MSGID line decides", withId,
       Message("\x01MSGID: 2:5020/1 12345678\n\x01MSGID: other\nHello\n"), true},
      {"a MSGID inside a line is text", Message("see \x01MSGID: 1\n"),
       Message("see \x01MSGID: 2\n"), false},
      {"an empty MSGID is none", Message("\x01MSGID:   \nHello\n"), Message("\x01MSGID:\nHello\n"),
       false},
      {"trailing blanks of the last block do not count", plain, Message("Hello\nthere\n       "),
       true},
      {"only the last block is trimmed: a whole block of blanks before it counts", plain,
       Message("Hello\nthere\n" + std::string(200, ' ')), false},
      {"blanks inside the text count", Message("Hello there\n"), Message("Hello  there\n"), false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IdentityOf(c.a) == IdentityOf(c.b), c.same);
  }
}

TEST(MessageIdentity, AMessageWithoutTextIsItsHeader) {
  qwk::Message message = Message("");
  const std::string header = Header(message);
  EXPECT_EQ(Piecewise(header, ""), PlainMessageIdentity(header.data(), ""));
  message.subject = "Other";
  const std::string other = Header(message);
  EXPECT_NE(PlainMessageIdentity(other.data(), ""), PlainMessageIdentity(header.data(), ""));
}

// Text of the bytes that matter most to the MSGID search, in any order and piece sizes: the
// piecewise reading and its whole-text search must agree with the plain line-by-line reading.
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
                                          "x"};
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
    const Digest plain = PlainMessageIdentity(header.data(), text);
    ASSERT_EQ(Piecewise(header, text), plain) << round;
    ASSERT_EQ(Piecewise(header, text, pieces), plain) << round;
  }
}

}  // namespace
