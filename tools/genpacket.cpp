// kestran-genpacket: writes QWK message files and KESTRAN.TXT databases for the sample packet,
// the tests and the benchmarks. Every output is a pure function of the arguments: the random
// choices come from std::mt19937_64, whose sequence the C++ standard fixes, through the small
// distributions below (the standard library's distributions may differ between versions).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qwk_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: kestran-genpacket sample OUT | scan OUT SIZE_MIB SENDERS [SEED] | "
    "merge OUT SENDERS [SEED] [OFFSET] | database OUT LINES [SEED]";

constexpr std::uint64_t kDefaultSeed = 1994;

// Limits keep the memory of the tables below within a few GiB; they are far above what the
// tests and benchmarks ask for.
constexpr std::uint64_t kMaxScanSenders = 10'000'000;  // Zipf table: 8 bytes each
constexpr std::uint64_t kMaxSenders = 100'000'000;     // merge: one index each
constexpr std::uint64_t kMaxLines = 20'000'000;        // database: 69 bytes each, sorted in memory
constexpr double kMaxSizeMib = 1024.0 * 1024.0;        // 1 TiB keeps message numbers in an int

using Rng = std::mt19937_64;

// ---------------------------------------------------------------------------------------------
// Random helpers

// A uniform integer in [0, bound), bound > 0; rejection keeps it unbiased.
std::uint64_t Below(Rng& rng, std::uint64_t bound) {
  const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t x = rng();
    if (x >= threshold) return x % bound;
  }
}

// A uniform double in [0, 1) from the top 53 bits.
double Unit(Rng& rng) {
  return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
}

// SplitMix64 finaliser: scatters consecutive sender numbers over the name lists, so sender
// order and name order have nothing to do with each other.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Zipf-like choice with exponent 1 over ranks 0..n-1: rank k has weight 1/(k+1). Only additions
// and divisions build the table, so it is the same on every IEEE machine.
struct Zipf {
  std::vector<double> cumulative;
};

Zipf MakeZipf(std::uint64_t n) {
  Zipf zipf;
  zipf.cumulative.reserve(n);
  double sum = 0;
  for (std::uint64_t k = 1; k <= n; ++k) {
    sum += 1.0 / static_cast<double>(k);
    zipf.cumulative.push_back(sum);
  }
  return zipf;
}

std::uint64_t Pick(const Zipf& zipf, Rng& rng) {
  const double target = Unit(rng) * zipf.cumulative.back();
  const auto it = std::upper_bound(zipf.cumulative.begin(), zipf.cumulative.end(), target);
  const auto index = static_cast<std::uint64_t>(it - zipf.cumulative.begin());
  return std::min<std::uint64_t>(index, zipf.cumulative.size() - 1);
}

std::string TwoDigits(std::uint64_t n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

struct DateTime {
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM
};

// A date in 1993-1995; days stop at 28 so every month has them.
DateTime RandomDateTime(Rng& rng) {
  const std::uint64_t month = 1 + Below(rng, 12);
  const std::uint64_t day = 1 + Below(rng, 28);
  const std::uint64_t year = 93 + Below(rng, 3);
  const std::uint64_t hour = Below(rng, 24);
  const std::uint64_t minute = Below(rng, 60);
  return {TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year),
          TwoDigits(hour) + ":" + TwoDigits(minute)};
}

// ---------------------------------------------------------------------------------------------
// Numbered senders, shared by the scan, merge and database modes: sender i always has the same
// name and address, and no two senders share an address.

constexpr const char* kFirstNames[] = {
    "John",    "Mary",  "Ivan",   "Hans",    "Sven",   "Pierre", "Bruce",  "Sheila",
    "David",   "Linda", "Karen",  "Otto",    "Robert", "Susan",  "Peter",  "Anna",
    "Michael", "Helen", "Thomas", "Olga",    "Paul",   "Nancy",  "George", "Ingrid",
    "Frank",   "Alice", "Carlos", "Maria",   "Kenji",  "Yuki",   "Ahmed",  "Fatima",
    "Lars",    "Greta", "Marco",  "Giulia",  "Jan",    "Eva",    "Tom",    "Ruth",
    "Walter",  "Irene", "Boris",  "Natasha", "Dieter", "Heidi",  "Sean",   "Brigid",
    "Raj",     "Priya", "Wei",    "Mei",     "Juan",   "Rosa",   "Erik",   "Astrid",
    "Henry",   "Clara", "Victor", "Diane",   "Oscar",  "Lucy",   "Felix",  "Nora",
};
constexpr const char* kLastNames[] = {
    "Smith",    "Jones",    "Petrov",   "Mueller",   "Lindqvist", "Dubois",   "Wallace", "Carter",
    "Wu",       "Klein",    "Brown",    "Taylor",    "Wilson",    "Johnson",  "Miller",  "Davis",
    "Garcia",   "Martinez", "Anderson", "Thomas",    "Moore",     "Martin",   "Jackson", "White",
    "Harris",   "Clark",    "Lewis",    "Walker",    "Hall",      "Allen",    "Young",   "King",
    "Wright",   "Scott",    "Green",    "Baker",     "Adams",     "Nelson",   "Hill",    "Campbell",
    "Mitchell", "Roberts",  "Turner",   "Phillips",  "Parker",    "Evans",    "Edwards", "Collins",
    "Ivanov",   "Sokolov",  "Schmidt",  "Schneider", "Fischer",   "Weber",    "Novak",   "Horvat",
    "Nielsen",  "Hansen",   "Jensen",   "Larsen",    "Rossi",     "Russo",    "Bianchi", "Romano",
    "Tanaka",   "Suzuki",   "Sato",     "Kim",       "Lee",       "Park",     "Chen",    "Wang",
    "Singh",    "Kumar",    "Silva",    "Santos",    "Lopez",     "Gonzalez", "Perez",   "Sanchez",
    "Murphy",   "Kelly",    "Byrne",    "Ryan",      "Walsh",     "Bergman",  "Olsen",   "Berg",
    "Fournier", "Girard",   "Lambert",  "Moreau",    "Laurent",   "Keller",   "Huber",   "Wagner",
};
constexpr const char* kBbsNames[] = {
    "Night Owl BBS",  "Harbor Lights", "Byte Barn",       "Modem Shack",
    "Lone Star Link", "Nordic Lights", "Outback Online",  "Gator Swamp BBS",
    "The Data Cave",  "Emerald City",  "Silicon Prairie", "Midnight Express",
    "Blue Ridge BBS", "Rusty Anchor",  "Pixel Palace",    "Echo Chamber",
};
constexpr std::uint64_t kFirstCount = sizeof kFirstNames / sizeof kFirstNames[0];
constexpr std::uint64_t kLastCount = sizeof kLastNames / sizeof kLastNames[0];
constexpr std::uint64_t kBbsCount = sizeof kBbsNames / sizeof kBbsNames[0];

struct Sender {
  std::string from;     // as written in the From field
  std::string name;     // the same name as KESTRAN normalises it: "Last, First M"
  std::string address;  // zone:net/node or zone:net/node.point
  std::string bbs;      // origin line system name
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Sender i's address: i modulo kAddressSpace is scattered over zone (1-4), node (1-999) and
// net (100-9999) by a multiplication that is one-to-one modulo kAddressSpace, so neighbouring
// senders get unrelated addresses; what is left of i becomes the point number. No two senders
// share an address, and it stays within 16 characters for any sender we write.
constexpr std::uint64_t kAddressSpace = 4 * 999 * 9900;  // 2^4 * 3^5 * 5^2 * 11 * 37
constexpr std::uint64_t kAddressScatter = 1000003;       // a prime outside that factorisation

std::string SenderAddress(std::uint64_t i) {
  std::uint64_t k = i % kAddressSpace * kAddressScatter % kAddressSpace;
  const std::uint64_t point = i / kAddressSpace;
  const std::uint64_t zone = 1 + k % 4;
  k /= 4;
  const std::uint64_t node = 1 + k % 999;
  k /= 999;
  const std::uint64_t net = 100 + k;
  std::string address =
      std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point > 0) address += "." + std::to_string(point);
  return address;
}

Sender SenderAt(std::uint64_t i) {
  const std::uint64_t h = Mix(i);
  const std::string first = kFirstNames[h % kFirstCount];
  const std::string last = kLastNames[(h / kFirstCount) % kLastCount];
  std::string initial;
  if ((h >> 32) % 3 == 0) initial = std::string(1, static_cast<char>('A' + (h >> 40) % 26));

  Sender sender;
  std::string from = first + (initial.empty() ? "" : " " + initial) + " " + last;
  // Senders write their names in upper, mixed and lower case alike; all normalise the same.
  switch ((h >> 48) % 4) {
    case 0:
    case 1:
      from = Upper(from);
      break;
    case 2:
      break;
    default:
      from = Lower(from);
      break;
  }
  sender.from = from;
  sender.name = last + ", " + first + (initial.empty() ? "" : " " + initial);
  sender.address = SenderAddress(i);
  sender.bbs = kBbsNames[(h >> 56) % kBbsCount];
  return sender;
}

// ---------------------------------------------------------------------------------------------
// Output

// Buffered writer, so packets of any size need only about one chunk of memory.
struct ChunkedFile {
  std::FILE* file = nullptr;
  std::string path;
  std::string buffer;
};

constexpr std::size_t kChunk = 1 << 20;

ChunkedFile OpenChunked(const std::string& path) {
  ChunkedFile out;
  out.path = path;
  out.file = std::fopen(path.c_str(), "wb");
  if (out.file == nullptr) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
  out.buffer.reserve(kChunk + 4096);
  return out;
}

void FlushChunk(ChunkedFile& out) {
  if (std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.file) != out.buffer.size()) {
    const int error = errno;
    std::fclose(out.file);
    out.file = nullptr;
    throw std::runtime_error("cannot write " + out.path + ": " + std::strerror(error));
  }
  out.buffer.clear();
}

void Append(ChunkedFile& out, std::string_view bytes) {
  out.buffer.append(bytes);
  if (out.buffer.size() >= kChunk) FlushChunk(out);
}

void CloseChunked(ChunkedFile& out) {
  FlushChunk(out);
  std::FILE* file = out.file;
  out.file = nullptr;
  if (std::fclose(file) != 0) {
    throw std::runtime_error("cannot write " + out.path + ": " + std::strerror(errno));
  }
}

// The origin line must lie wholly in the message's final block, where KESTRAN looks for it.
void CheckOriginInFinalBlock(const qwk::Message& message) {
  const std::size_t origin = message.text.rfind(" * Origin: ");
  if (origin == std::string::npos || origin < qwk::FinalBlockTextOffset(message)) {
    throw std::logic_error("origin line of a message from " + message.from +
                           " does not lie in its final block");
  }
}

// ---------------------------------------------------------------------------------------------
// sample: a small hand-written packet that shows every part of a KESTRAN run.

struct SampleSender {
  const char* from;
  const char* address;  // empty: the message comes through a gateway without an origin line
  const char* origin;
  const char* tearline;
};

constexpr SampleSender kSampleSenders[] = {
    {"JOHN Q PUBLIC", "1:234/567", "Public Domain BBS * Anytown", "GoldED 2.50+"},       // 0
    {"Mary Smith", "1:261/1466.3", "Harbor Lights Point", "Blue Wave/DOS v2.12"},        // 1
    {"Mary Smith", "1:261/1466", "Harbor Lights BBS", "FastEcho 1.41"},                  // 2
    {"ivan petrov", "2:5020/400.12", "Moscow Night Owl", "GoldED 2.42.G0214"},           // 3
    {"HANS MUELLER", "2:240/2188", "Bavarian Byte Box", "timEd 1.01"},                   // 4
    {"Sven Lindqvist", "2:201/330", "Nordic Lights", "GoldED 2.50+"},                    // 5
    {"PIERRE DUBOIS", "2:320/100", "Le Minitel Perdu", "GoldED 2.42"},                   // 6
    {"BRUCE WALLACE", "3:640/305", "Outback Online * Brisbane", "Blue Wave/DOS v2.12"},  // 7
    {"Sheila O'Brien", "3:711/809", "Harbour City BBS", "SLMR 2.1a"},                    // 8
    {"DAVID A JONES", "1:106/2000", "Lone Star Link", "GoldED 2.50+"},                   // 9
    {"Linda Carter", "1:3603/140", "Gator Swamp BBS", "FMail 1.02"},                     // 10
    {"BIFF WILSON", "1:123/456", "The Flame Pit", "GoldED 2.42"},                        // 11
    {"OTTO KLEIN", "99:4000/1", "Othernet Hub Berlin", "GoldED 2.42"},                   // 12
    {"KAREN WU", "1:340/40", "Emerald City Exchange", "Blue Wave/DOS v2.12"},            // 13
    {"Greg Hollis", "", "", "UUCP gateway"},                                             // 14
};

struct SampleMessage {
  int sender;
  const char* to;
  const char* subject;
  const char* date;
  const char* time;
  const char* body;
};

// Dates are out of order on purpose: a sender's newest message is not always the last one.
constexpr SampleMessage kSampleMessages[] = {
    {0, "ALL", "Modem for sale", "03-12-93", "19:45",
     "Selling my 2400 baud modem.\nMake me an offer by netmail."},
    {1, "ALL", "Welcome back", "11-02-94", "08:15",
     "Good to see this echo alive again.\nKeep it friendly."},
    {3, "SYSOP", "Link request", "06-21-94", "23:10",
     "Could you hook up a link for this echo?\nI poll every night."},
    {4, "ALL", "Zmodem trouble", "12-28-94", "17:02",
     "Transfers stall near the end of every file.\nI tried three different terminal programs.\n"
     "Any ideas before I swap the cable?"},
    {11, "ALL", "You are all wrong", "02-14-95", "03:33",
     "Nobody here knows anything about modems.\nNOBODY."},
    {0, "MARY SMITH", "Re: Welcome back", "11-03-94", "21:20", "Thanks Mary, good to be back."},
    {12, "ALL", "Othernet news", "07-04-94", "12:00",
     "Our little network keeps growing.\nNew hubs are always welcome."},
    {5, "SYSOP", "Points", "09-30-93", "10:05", "How many points can one node carry?"},
    {7, "ALL", "G'day from down under", "04-18-94", "06:40",
     "Hot and dry here, the BBS fan is working overtime."},
    {14, "ALL", "Internet mail", "05-05-95", "14:14",
     "Greg Hollis <greg@netcom.com> wrote:\nDoes anybody here still run a UUCP feed?"},
    {9, "ALL", "Texas meeting", "10-10-94", "18:30",
     "Sysop meeting next month at the usual diner.\nBring your own floppies."},
    {10, "SYSOP", "New file area", "12-01-93", "20:00", "Please add an area for shareware games."},
    {6, "ALL", "Bonjour", "08-08-94", "09:09", "Greetings from Paris, the coffee is strong."},
    {8, "ALL", "Conference", "02-02-95", "22:22", "Who is going to the conference this year?"},
    {13, "JOHN Q PUBLIC", "Re: Modem for sale", "03-15-93", "07:55",
     "Is the modem still for sale?\nI could use a spare one."},
    {2, "ALL", "Echo rules", "01-01-94", "00:05",
     "Reminder: no commercial posts in this echo.\nThe moderator."},
    {3, "ALL", "Greetings", "03-03-94", "01:30", "Hello from Moscow, spring is late again."},
    {4, "SYSOP", "Re: Zmodem trouble", "01-09-95", "16:45",
     "Forget it, a new cable fixed everything."},
    {0, "SYSOP", "Echo list", "05-20-95", "13:13", "Could you post the current echo list?"},
    {11, "SYSOP", "Complaint", "02-15-95", "04:04", "Why was my message deleted?"},
    {5, "ALL", "Midsummer", "06-24-95", "20:30", "Happy midsummer to all of you."},
    {7, "SYSOP", "Link down", "11-11-94", "11:11", "Our link went down, polling again tonight."},
    {9, "JOHN Q PUBLIC", "Re: Echo list", "05-21-95", "09:00",
     "The sysop posts it on the first of every month."},
    {10, "ALL", "Hurricane season", "08-20-95", "15:00",
     "If the board is down, blame the weather."},
    {12, "SYSOP", "Gateway", "07-05-94", "12:30", "Would you carry a gateway to our network?"},
    {14, "SYSOP", "Re: Internet mail", "05-06-95", "10:10",
     "Greg Hollis <greg@netcom.com> wrote:\nThanks, I found a feed."},
    {1, "SYSOP", "Point setup", "03-30-95", "19:19", "My point is set up, thanks for the help."},
    {6, "SYSOP", "Nodelist", "10-01-93", "08:00", "Where can I get this week's nodelist?"},
    {3, "Mary Smith", "Re: Point setup", "04-01-95", "12:45",
     "Congratulations on the new point, Mary."},
    {0, "ALL", "Old times", "09-09-93", "21:00", "Anyone remember the first BBS in town?"},
    {8, "SYSOP", "Thanks", "02-03-95", "08:30", "Thanks for the new echo."},
    {4, "ALL", "Oktoberfest", "10-02-94", "19:00", "Prost from Munich!"},
    {9, "ALL", "Weather", "01-20-94", "07:07", "Ice storm here, stay off the roads."},
    {10, "SYSOP", "Re: New file area", "12-05-93", "21:45", "Thank you for the new area!"},
    {1, "ALL", "Holiday hours", "12-20-94", "17:30", "The board will be down over the holidays."},
    {6, "ALL", "Re: Bonjour", "08-09-94", "10:10", "Merci for all the replies."},
    {7, "ALL", "Cricket", "01-26-95", "14:00", "Anyone following the test match?"},
    {0, "sysop", "Thanks", "05-22-95", "08:08", "Got the echo list, thanks."},
    {3, "ALL", "New point", "07-07-95", "07:07", "I have a new point number now."},
    {2, "SYSOP", "Hub change", "02-28-95", "23:59",
     "We move to the new hub next week.\nExpect a short outage."},
};

int RunSample(const std::string& out) {
  std::vector<qwk::Message> messages;
  for (const SampleMessage& m : kSampleMessages) {
    const SampleSender& s = kSampleSenders[m.sender];
    qwk::Message message;
    message.to = m.to;
    message.from = s.from;
    message.subject = m.subject;
    message.date = m.date;
    message.time = m.time;
    if (*s.address != '\0') {
      message.text = qwk::FidoText(m.body, s.origin, s.address, s.tearline);
      CheckOriginInFinalBlock(message);
    } else {
      // Gateway mail: a tear line but no origin line, so no address to find.
      message.text = std::string(m.body) + "\n\n--- " + s.tearline + "\n";
    }
    messages.push_back(message);
  }
  qwk::WriteBytes(out, qwk::BuildMessagesDat(messages));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// scan: a large packet of 10-block messages for the scan benchmark.

constexpr std::size_t kScanTextBlocks = 9;
constexpr std::size_t kScanMessageBytes = qwk::kBlockSize * (1 + kScanTextBlocks);

constexpr const char* kWords[] = {
    "the",    "modem",   "echo",    "board",   "mail",    "packet", "reply",  "night",
    "sysop",  "files",   "upload",  "message", "network", "point",  "node",   "poll",
    "again",  "today",   "about",   "really",  "thanks",  "would",  "could",  "never",
    "always", "because", "anyone",  "someone", "weather", "coffee", "cable",  "speed",
    "baud",   "zmodem",  "archive", "door",    "game",    "chat",   "friend", "welcome",
};
constexpr std::uint64_t kWordCount = sizeof kWords / sizeof kWords[0];

constexpr const char* kSubjects[] = {
    "Hello", "Re: Modems", "Question", "Re: Question", "News", "Weekend", "Re: Hello", "Files",
};
constexpr std::uint64_t kSubjectCount = sizeof kSubjects / sizeof kSubjects[0];

// Letters and blanks only, so no text but the origin line can look like an address.
std::string MakeFiller(Rng& rng, std::size_t size) {
  std::string filler;
  std::size_t lineLength = 0;
  while (filler.size() < size) {
    const std::string word = kWords[Below(rng, kWordCount)];
    if (lineLength > 0 && lineLength + 1 + word.size() > 72) {
      filler += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      filler += ' ';
      ++lineLength;
    }
    filler += word;
    lineLength += word.size();
  }
  return filler;
}

int RunScan(const std::string& out, double sizeMib, std::uint64_t senders, std::uint64_t seed) {
  Rng rng(seed);
  const Zipf zipf = MakeZipf(senders);
  const std::string filler = MakeFiller(rng, 16 * 1024);
  const auto targetBytes = static_cast<std::uint64_t>(sizeMib * 1024.0 * 1024.0);
  const std::uint64_t count =
      targetBytes <= qwk::kBlockSize ? 0 : (targetBytes - qwk::kBlockSize) / kScanMessageBytes;

  std::vector<bool> used(senders, false);
  std::uint64_t usedCount = 0;
  ChunkedFile file = OpenChunked(out);
  Append(file, qwk::PacketHeaderBlock());
  for (std::uint64_t n = 1; n <= count; ++n) {
    const std::uint64_t index = Pick(zipf, rng);
    if (!used[index]) {
      used[index] = true;
      ++usedCount;
    }
    const Sender sender = SenderAt(index);
    qwk::Message message;
    message.from = sender.from;
    message.to = Below(rng, 8) == 0 ? "SYSOP" : "ALL";
    message.subject = kSubjects[Below(rng, kSubjectCount)];
    const DateTime when = RandomDateTime(rng);
    message.date = when.date;
    message.time = when.time;
    // The body fills the text blocks up to the tail, which then ends the last block exactly.
    const std::string tail =
        "\n\n--- KESTRAN bench\n * Origin: " + sender.bbs + " (" + sender.address + ")\n";
    const std::size_t bodySize = kScanTextBlocks * qwk::kBlockSize - tail.size();
    const std::size_t start = Below(rng, filler.size() - bodySize);
    message.text = filler.substr(start, bodySize) + tail;
    Append(file, qwk::MessageBlocks(message, static_cast<int>(n)));
  }
  CloseChunked(file);
  std::printf("%s: %llu messages, %llu of %llu senders, %llu bytes\n", out.c_str(),
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(usedCount),
              static_cast<unsigned long long>(senders),
              static_cast<unsigned long long>(qwk::kBlockSize + count * kScanMessageBytes));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// merge: one short message from each of SENDERS senders, numbered from OFFSET, in random order.

constexpr const char* kShortBodies[] = {
    "Greetings to all readers of this echo.", "Just saying hello from my board.",
    "Has anyone seen the new nodelist yet?",  "My modem finally works again.",
    "Looking for a good offline reader.",     "Thanks for the help last week.",
};
constexpr std::uint64_t kShortBodyCount = sizeof kShortBodies / sizeof kShortBodies[0];

int RunMerge(const std::string& out, std::uint64_t senders, std::uint64_t seed,
             std::uint64_t offset) {
  Rng rng(seed);
  std::vector<std::uint64_t> order(senders);
  for (std::uint64_t i = 0; i < senders; ++i) order[i] = offset + i;
  for (std::uint64_t i = senders; i > 1; --i) std::swap(order[i - 1], order[Below(rng, i)]);

  ChunkedFile file = OpenChunked(out);
  Append(file, qwk::PacketHeaderBlock());
  int number = 0;
  for (const std::uint64_t index : order) {
    const Sender sender = SenderAt(index);
    qwk::Message message;
    message.from = sender.from;
    message.to = Below(rng, 4) == 0 ? "SYSOP" : "ALL";
    const DateTime when = RandomDateTime(rng);
    message.date = when.date;
    message.time = when.time;
    message.text =
        qwk::FidoText(kShortBodies[Below(rng, kShortBodyCount)], sender.bbs, sender.address);
    CheckOriginInFinalBlock(message);
    Append(file, qwk::MessageBlocks(message, ++number));
  }
  CloseChunked(file);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// database: a KESTRAN.TXT of LINES people (senders 0..LINES-1) in person order.

constexpr std::size_t kPersonLineLength = 69;

struct PersonLine {
  char text[kPersonLineLength];
};

std::string FitRight(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

// KESTRAN's person order: the 25-column name, then the 16-column address, byte by byte unsigned.
bool PersonBefore(const PersonLine& a, const PersonLine& b) {
  const int byName = std::memcmp(a.text + 18, b.text + 18, 25);
  if (byName != 0) return byName < 0;
  return std::memcmp(a.text, b.text, 16) < 0;
}

int RunDatabase(const std::string& out, std::uint64_t lines, std::uint64_t seed) {
  Rng rng(seed);
  std::vector<PersonLine> people(lines);
  for (std::uint64_t i = 0; i < lines; ++i) {
    const Sender sender = SenderAt(i);
    const DateTime when = RandomDateTime(rng);
    const std::uint64_t msgs = 1 + Below(rng, 40);
    const std::uint64_t your = Below(rng, 3) == 0 ? Below(rng, msgs + 1) : 0;
    const std::string line = qwk::FitLeft(sender.address, 16) + (your != 0 ? "* " : "  ") +
                             qwk::FitLeft(sender.name, 25) + when.date + " " + when.time +
                             FitRight(std::to_string(msgs), 6) +
                             (your != 0 ? FitRight(std::to_string(your), 6) : "      ");
    std::memcpy(people[i].text, line.data(), kPersonLineLength);
  }
  std::sort(people.begin(), people.end(), PersonBefore);

  ChunkedFile file = OpenChunked(out);
  Append(file, "Kestran by JNX v1.3:  file updated 21:07:33 03-14-1995\r\n\r\n");
  Append(file, "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR\r\n");
  for (const PersonLine& person : people) {
    Append(file, std::string_view(person.text, kPersonLineLength));
    Append(file, "\r\n");
  }
  CloseChunked(file);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Command line

// A decimal count without sign, at most `max`.
bool ParseCount(const char* text, std::uint64_t max, std::uint64_t& value) {
  if (*text == '\0') return false;
  value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// A size in MiB: digits with an optional fraction, so tests can ask for small packets.
bool ParseSize(const char* text, double& value) {
  int dots = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (*p >= '0' && *p <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || dots > 1) return false;
  value = std::strtod(text, nullptr);
  return value <= kMaxSizeMib;
}

int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

int Run(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::string out = argv[2];
  const std::uint64_t maxSeed = UINT64_MAX;
  std::uint64_t seed = kDefaultSeed;

  if (mode == "sample" && argc == 3) return RunSample(out);

  if (mode == "scan" && (argc == 5 || argc == 6)) {
    double sizeMib = 0;
    std::uint64_t senders = 0;
    if (!ParseSize(argv[3], sizeMib) || !ParseCount(argv[4], kMaxScanSenders, senders) ||
        senders == 0 || (argc == 6 && !ParseCount(argv[5], maxSeed, seed))) {
      return Usage();
    }
    return RunScan(out, sizeMib, senders, seed);
  }

  if (mode == "merge" && argc >= 4 && argc <= 6) {
    std::uint64_t senders = 0;
    std::uint64_t offset = 0;
    if (!ParseCount(argv[3], kMaxSenders, senders) ||
        (argc >= 5 && !ParseCount(argv[4], maxSeed, seed)) ||
        (argc == 6 && !ParseCount(argv[5], kMaxSenders, offset))) {
      return Usage();
    }
    return RunMerge(out, senders, seed, offset);
  }

  if (mode == "database" && (argc == 4 || argc == 5)) {
    std::uint64_t lines = 0;
    if (!ParseCount(argv[3], kMaxLines, lines) ||
        (argc == 5 && !ParseCount(argv[4], maxSeed, seed))) {
      return Usage();
    }
    return RunDatabase(out, lines, seed);
  }

  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestran-genpacket: %s\n", error.what());
    return 1;
  }
}
