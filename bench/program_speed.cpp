// How fast the real dovoze is where a user waits for it, beside what else could do the same:
// - start-up: from the fork to the whole header in a pseudo-terminal, beside a minimal static C
//   program that puts its terminal in raw mode and writes the same header bytes;
// - the search: from the fork to the first bell (the one before question 1, or before the
//   message that the file is not release 8.01) on large files, beside the C limits (the file
//   mapped and scanned backwards; read with the program's own preads and scanned), grep and
//   Python's mmap.rfind looking for the same marker in the same file; and on the largest file
//   evicted from the page cache before each run, beside grep's forward read and the C limits;
// - the system calls of a whole run on a 40 KB sample, answered with Enter five times
//   (strace -c).
// Each time is the least of the repetitions, which run interleaved.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "bench/random_file.h"
#include "bench/sandbox.h"

namespace dovoze::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRepetitions = 15;
// A start takes a millisecond or two: many more of them cost little and steady the least.
constexpr int kStartUpRepetitions = 201;
constexpr const char* kMarkerPattern = "\\x08VUZ801IZ";

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A program in a pseudo-terminal of 80 x 25 of its own, its output kept.
class PtyChild {
 public:
  PtyChild(std::vector<std::string> argv, std::vector<std::string> environment, const std::string& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(environment);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) == 0) ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& received() const { return received_; }
  pid_t pid() const { return pid_; }

  // Ends the program at once; its peak resident memory in KiB (ru_maxrss), or -1.
  long KillForPeakResident() {
    if (pid_ <= 0 || ended_) return -1;
    ::kill(pid_, SIGKILL);
    struct rusage usage {};
    ended_ = ::wait4(pid_, nullptr, 0, &usage) == pid_;
    return ended_ ? usage.ru_maxrss : -1;
  }

  // Reads until done holds, the terminal closes, or the deadline passes; whether done held.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, milliseconds deadline) {
    const Clock::time_point until = Clock::now() + deadline;
    while (!done(received_)) {
      if (closed_ || Clock::now() >= until) return false;
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 10) <= 0) continue;
      char buffer[65536];
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got > 0) {
        received_.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        closed_ = true;  // the program's side is gone (EIO)
      }
    }
    return true;
  }
  void Send(const char* bytes) { (void)!::write(master_, bytes, std::strlen(bytes)); }
  bool WaitExit(milliseconds deadline) {
    ReadUntil([](const std::string&) { return false; }, deadline);
    if (!closed_) return false;  // still running at the deadline
    int status = 0;
    ended_ = ::waitpid(pid_, &status, 0) == pid_;
    return ended_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string received_;
  bool closed_ = false;
  bool ended_ = false;
};

bool HasBell(const std::string& bytes) { return bytes.find('\a') != std::string::npos; }

// Milliseconds from the fork until the program's terminal has had done; negative if it never.
double TimeInPty(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& directory, const std::function<bool(const std::string&)>& done) {
  const Clock::time_point start = Clock::now();
  PtyChild child(argv, environment, directory);
  if (!child.started() || !child.ReadUntil(done, milliseconds{20000})) return -1;
  return MsSince(start);
}

// Milliseconds from the spawn to the end of a plain program; its standard output into output.
double TimeToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& output) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environment;
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  bool ran = ::posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data()) == 0 &&
             ::waitpid(pid, &status, 0) == pid;
  const double ms = MsSince(start);
  ::posix_spawn_file_actions_destroy(&actions);
  return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Installed(const char* path) { return ::access(path, X_OK) == 0; }

std::string Millis(double ms) { return Format(ms < 10 ? "%.2f ms" : "%.1f ms", ms); }

// The least of each of several contenders, measured in turn in a new random order each round.
class Rounds {
 public:
  void Add(const std::string& name, std::function<double()> measure) { contenders_.push_back({name, std::move(measure)}); }
  // False when a measurement failed (its name is told).
  bool Run(int rounds) {
    std::mt19937 random(42);
    std::vector<std::size_t> order(contenders_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < rounds; ++round) {
      std::shuffle(order.begin(), order.end(), random);
      for (std::size_t i : order) {
        const double ms = contenders_[i].measure();
        if (ms < 0) {
          std::fprintf(stderr, "%s failed\n", contenders_[i].name.c_str());
          return false;
        }
        auto [it, fresh] = least_.emplace(contenders_[i].name, ms);
        if (!fresh) it->second = std::min(it->second, ms);
        all_[contenders_[i].name].push_back(ms);
        std::printf("%s: %.3f ms\n", contenders_[i].name.c_str(), ms);
      }
    }
    return true;
  }
  double Least(const std::string& name) const { return least_.at(name); }
  double Median(const std::string& name) const {
    std::vector<double> times = all_.at(name);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  }
  bool Has(const std::string& name) const { return least_.count(name) != 0; }

 private:
  struct Contender {
    std::string name;
    std::function<double()> measure;
  };
  std::vector<Contender> contenders_;
  std::map<std::string, double> least_;
  std::map<std::string, std::vector<double>> all_;
};

// ---- Start-up ---------------------------------------------------------------------------

// The header's bytes as dovoze sends them: all that comes before the first bell, which rings
// only once the search is over.
std::optional<std::string> HeaderBytes(const Sandbox& sandbox) {
  PtyChild child({sandbox.Binary()}, sandbox.Environment(), sandbox.WorkDirectory());
  if (!child.ReadUntil(HasBell, milliseconds{10000})) return std::nullopt;
  return child.received().substr(0, child.received().find('\a'));
}

// header_length: the header's bytes, for the other measurements.
bool MeasureStartUp(const Sandbox& sandbox, const std::string& minimal, std::size_t& header_length) {
  std::optional<std::string> header = HeaderBytes(sandbox);
  if (!header || header->empty()) {
    std::fprintf(stderr, "dovoze sent no header\n");
    return false;
  }
  const std::size_t length = header->size();
  header_length = length;
  auto whole = [length](const std::string& received) { return received.size() >= length; };
  Rounds rounds;
  rounds.Add("dovoze", [&] { return TimeInPty({sandbox.Binary()}, sandbox.Environment(), sandbox.WorkDirectory(), whole); });
  rounds.Add("minimal", [&] { return TimeInPty({minimal, *header}, sandbox.Environment(), sandbox.WorkDirectory(), whole); });
  if (!rounds.Run(kStartUpRepetitions)) return false;
  const double own = rounds.Least("dovoze");
  const double least = rounds.Least("minimal");
  Print(RatioFigure("start-up: exec to the whole header (" + std::to_string(length) + " B)", Millis(own),
                    "≤ " + Millis(1.1 * least) + " (1.10 × a minimal static C program drawing it in raw mode, " +
                        Millis(least) + ")",
                    own, least, 1.1, true));
  const double own_median = rounds.Median("dovoze");
  const double median = rounds.Median("minimal");
  Print({"start-up: exec to the whole header, the medians of the same runs", Millis(own_median),
         "none (the C program's median " + Millis(median) + ")", own_median / median, "", true});
  return true;
}

// ---- The search beside the tools a user would reach for --------------------------------

// Which of the file's pages are in the page cache (bit 0 of each), as mincore(2) tells of a
// mapping of it; nothing when it cannot tell.
std::optional<std::vector<unsigned char>> CachedPages(int fd, int64_t size) {
  void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return std::nullopt;
  std::vector<unsigned char> pages(static_cast<std::size_t>((size + 4095) / 4096));
  const bool asked = ::mincore(map, static_cast<std::size_t>(size), pages.data()) == 0;
  ::munmap(map, static_cast<std::size_t>(size));
  if (!asked) return std::nullopt;
  return pages;
}

// Drops the file's pages from the page cache, and only its own: the file is clean (written
// back when it was made), so nothing of it is left cached. False when pages stayed, as on a file
// system that keeps files in memory.
bool Evict(const std::string& path, int64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool asked = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  const std::optional<std::vector<unsigned char>> pages = CachedPages(fd, size);
  ::close(fd);
  if (!asked || !pages) return false;
  const auto cached = std::count_if(pages->begin(), pages->end(), [](unsigned char page) { return page & 1; });
  return cached * 100 <= static_cast<long>(pages->size());  // a stray page or two may come back
}

// Brings every page of the file into the page cache that is not there, untimed; false when it
// cannot tell. This machine's page cache loses pages now and then, and a cached run that meets
// the disk measures the disk.
bool Warm(const std::string& path, int64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::optional<std::vector<unsigned char>> pages = CachedPages(fd, size);
  std::vector<char> block(1 << 20);
  for (std::size_t page = 0; pages && page < pages->size(); ++page) {
    if (((*pages)[page] & 1) == 0) {
      (void)!::pread(fd, block.data(), block.size(), static_cast<off_t>(page * 4096));
      page += block.size() / 4096 - 1;
    }
  }
  ::close(fd);
  return pages.has_value();
}

// run, each time after prepare (untimed); a failed preparation fails the run.
std::function<double()> After(std::function<bool()> prepare, std::function<double()> run) {
  return [prepare = std::move(prepare), run = std::move(run)] { return prepare() ? run() : -1.0; };
}

// The contenders of a search on one file, each checked once to give the right answer first.
struct Searchers {
  std::string dovoze_binary;  // run in the sandbox, timed to its first bell
  std::vector<std::string> dovoze_environment;
  std::string work_directory;
  std::size_t header_length = 0;
  std::string limit;          // search_limit
  std::string output;         // the peers' and limits' standard output
  bool have_grep = false;
  bool have_python = false;
};

const std::vector<std::string> kPeerEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

std::vector<std::string> GrepCommand(const std::string& path) {
  return {"/bin/sh", "-c", std::string("grep -obUaP '") + kMarkerPattern + "' \"$0\" | tail -1", path};
}
std::vector<std::string> PythonCommand(const std::string& path) {
  return {"/usr/bin/python3", "-c",
          "import mmap, sys\n"
          "with open(sys.argv[1], 'rb') as f:\n"
          "    print(mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ).rfind(b'\\x08VUZ801IZ'))\n",
          path};
}

// Runs command once and compares its output with what it must say; tells what it said if not.
bool Answers(const std::vector<std::string>& command, const Searchers& s, const std::string& expected,
             const char* who) {
  if (TimeToEnd(command, kPeerEnvironment, s.output) >= 0 && ReadWhole(s.output) == expected) return true;
  std::fprintf(stderr, "%s's answer: %s\n", who, ReadWhole(s.output).c_str());
  return false;
}

// Milliseconds from the fork to dovoze's first bell; header_ms gets the least time to its header.
double TimeDovoze(const Searchers& s, double& header_ms) {
  const Clock::time_point start = Clock::now();
  PtyChild child({s.dovoze_binary}, s.dovoze_environment, s.work_directory);
  if (!child.ReadUntil([&](const std::string& r) { return r.size() >= s.header_length; }, milliseconds{20000})) {
    return -1.0;
  }
  header_ms = std::min(header_ms, MsSince(start));
  if (!child.ReadUntil(HasBell, milliseconds{20000})) return -1.0;
  return MsSince(start);
}

struct Versus {
  const char* key;
  const char* label;
  double bound;
  bool at_most;  // dovoze's time over theirs at most bound; else theirs over dovoze's at least
};

void PrintVersus(const Rounds& rounds, const std::string& name, const std::vector<Versus>& versus) {
  const double own = rounds.Least("dovoze");
  for (const Versus& v : versus) {
    if (!rounds.Has(v.key)) continue;
    const double theirs = rounds.Least(v.key);
    const std::string bound = Format("%.2f", v.bound);
    if (v.at_most) {
      Print(RatioFigure(name + ", beside " + v.label, Millis(own),
                        "≤ " + Millis(v.bound * theirs) + " (" + bound + " × " + v.label + " " + Millis(theirs) + ")",
                        own, theirs, v.bound, true));
    } else {
      Print(RatioFigure(name + ", beside " + v.label, Millis(own),
                        "≤ " + Millis(theirs / v.bound) + " (" + v.label + " " + Millis(theirs) + ", ÷ " + bound + ")",
                        theirs, own, v.bound, false));
    }
  }
}

// A kB count of /proc/PID/status, or -1.
long StatusKiB(pid_t pid, const std::string& key) {
  std::istringstream status(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// The resident memory of a run at question 1, after the whole file was searched: its peak, which
// counts the pages of the file's page cache mapped while they are read, and the program's own
// (anonymous) memory then.
void PrintResident(const Searchers& s, int64_t size) {
  PtyChild child({s.dovoze_binary}, s.dovoze_environment, s.work_directory);
  if (!child.ReadUntil(HasBell, milliseconds{20000})) return;
  const long own = StatusKiB(child.pid(), "RssAnon");
  const long peak = child.KillForPeakResident();
  if (peak < 0 || own < 0) return;
  Print({"peak resident memory to question 1 (ru_maxrss), " + SizeName(size) + ", the file's mapped pages in it",
         Format("%.2f MiB", peak / 1024.0), "none (the program's own memory then, RssAnon: " + Format("%.2f MiB", own / 1024.0) + ")",
         std::nullopt, "", true});
}

const char* const kMmapLabel = "the C program mapping the file, scanning backwards";
const char* const kPreadLabel = "the C program reading as the read-ahead reads, 256 KiB preads";
const char* const kGrepLabel = "grep -obUaP piped to tail -1";

// The file in the page cache, the marker absent or at byte 1.
bool MeasureCached(const Searchers& s, const std::string& path, int64_t size, bool at_one) {
  const std::string where = at_one ? "marker at byte 1" : "marker absent";
  const std::string expected = at_one ? "1\n" : "-1\n";
  const std::vector<std::string> grep = GrepCommand(path), python = PythonCommand(path);
  const std::vector<std::string> mapped = {s.limit, "mmap", path}, read = {s.limit, "pread", path};
  if ((s.have_grep && !Answers(grep, s, at_one ? "1:\bVUZ801IZ\n" : "", "grep")) ||
      (s.have_python && !Answers(python, s, expected, "python")) || !Answers(mapped, s, expected, "search_limit mmap") ||
      !Answers(read, s, expected, "search_limit pread")) {
    return false;
  }
  // Each run from the page cache whole: the warming is not timed.
  const auto cached = [&](std::function<double()> run) { return After([&] { return Warm(path, size); }, std::move(run)); };
  Rounds rounds;
  double header_ms = 1e9;
  rounds.Add("dovoze", cached([&] { return TimeDovoze(s, header_ms); }));
  rounds.Add("mmap", cached([&] { return TimeToEnd(mapped, kPeerEnvironment, s.output); }));
  rounds.Add("pread", cached([&] { return TimeToEnd(read, kPeerEnvironment, s.output); }));
  if (s.have_grep) rounds.Add("grep", cached([&] { return TimeToEnd(grep, kPeerEnvironment, s.output); }));
  if (s.have_python) rounds.Add("python", cached([&] { return TimeToEnd(python, kPeerEnvironment, s.output); }));
  if (!rounds.Run(kRepetitions)) return false;
  const std::string name = "exec to the search's end, " + SizeName(size) + ", " + where;
  std::vector<Versus> versus = {{"grep", kGrepLabel, 3.0, false}, {"python", "Python mmap.rfind", 3.0, false}};
  // The limits' goals hold from 64 MiB on: below, start-up is most of the time.
  if (size >= 64 * kMiB) {
    versus.insert(versus.begin(), {{"pread", kPreadLabel, 1.15, true}, {"mmap", kMmapLabel, 1.30, true}});
  } else {
    for (const char* key : {"pread", "mmap"}) {
      Print({name + ", beside " + (key[0] == 'p' ? kPreadLabel : kMmapLabel), Millis(rounds.Least("dovoze")),
             "none under 64 MiB (" + Millis(rounds.Least(key)) + ")", rounds.Least("dovoze") / rounds.Least(key), "",
             true});
    }
  }
  PrintVersus(rounds, name, versus);
  if (!s.have_grep || !s.have_python) {
    Print({name, Millis(rounds.Least("dovoze")), "peers not installed", std::nullopt, "", true});
  }
  if (at_one) {
    const double own = rounds.Least("dovoze");
    Print({"header on the screen before the search's end, " + SizeName(size), Millis(header_ms),
           "before the bell at " + Millis(own), header_ms / own, "< 1.00", header_ms < own});
    PrintResident(s, size);
  }
  return true;
}

// The file evicted from the page cache before each run, the marker at byte 1: every contender
// reads the whole file from the disk.
bool MeasureEvicted(const Searchers& s, const std::string& path, int64_t size) {
  const std::string name = "exec to the search's end, " + SizeName(size) + " evicted from the page cache";
  if (!Evict(path, size)) {
    Print({name, "skipped: the file's pages cannot be evicted here", "–", std::nullopt, "", true});
    return true;
  }
  const std::vector<std::string> grep = GrepCommand(path);
  const std::vector<std::string> mapped = {s.limit, "mmap", path}, read = {s.limit, "pread", path};
  // Each run from the disk: the eviction is not timed.
  const auto cold = [&](std::function<double()> run) { return After([&] { return Evict(path, size); }, std::move(run)); };
  Rounds rounds;
  double header_ms = 1e9;
  rounds.Add("dovoze", cold([&] { return TimeDovoze(s, header_ms); }));
  rounds.Add("mmap", cold([&] { return TimeToEnd(mapped, kPeerEnvironment, s.output); }));
  rounds.Add("pread", cold([&] { return TimeToEnd(read, kPeerEnvironment, s.output); }));
  if (s.have_grep) rounds.Add("grep", cold([&] { return TimeToEnd(grep, kPeerEnvironment, s.output); }));
  if (!rounds.Run(kRepetitions)) return false;
  PrintVersus(rounds, name, {{"grep", "grep's forward read, -obUaP piped to tail -1", 1.30, true}});
  for (const char* key : {"pread", "mmap"}) {
    Print({name + ", beside " + (key[0] == 'p' ? kPreadLabel : kMmapLabel), Millis(rounds.Least("dovoze")),
           "none (" + Millis(rounds.Least(key)) + ")", rounds.Least("dovoze") / rounds.Least(key), "", true});
  }
  return true;
}

bool MeasureSearch(const std::string& dovoze, const std::string& make_sample, const std::string& limit,
                   const std::string& dir, std::size_t header_length) {
  Sandbox sandbox(dovoze, make_sample);
  if (!sandbox.ok()) {
    std::fprintf(stderr, "%s\n", sandbox.error().c_str());
    return false;
  }
  Searchers s{sandbox.Binary(), sandbox.Environment(), sandbox.WorkDirectory(), header_length, limit,
              dir + "/peer-output.txt",
              Installed("/bin/sh") && Installed("/usr/bin/grep") && Installed("/usr/bin/tail"),
              Installed("/usr/bin/python3")};
  bool ok = true;
  for (int64_t size : kSearchSizes) {
    const std::string size_name = SizeName(size);
    if (!RoomFor(dir, size)) {
      Print({"exec to the search's end, " + size_name, "skipped: not enough free disk in " + dir, "–", std::nullopt, "", true});
      continue;
    }
    const std::string path = dir + "/BIG" + std::to_string(size / kMiB) + ".EXE";
    uint8_t saved[9] = {};
    if (!WriteRandomFile(path, size)) {
      std::perror(path.c_str());
      return false;
    }
    // The sandbox's VOV.EXE is the large file itself.
    ::unlink(sandbox.Target().c_str());
    if (::link(path.c_str(), sandbox.Target().c_str()) != 0 && ::symlink(path.c_str(), sandbox.Target().c_str()) != 0) {
      std::perror("link");
      return false;
    }
    for (bool at_one : {false, true}) {
      SetMarkerAtOne(path, at_one, saved);
      ok = MeasureCached(s, path, size, at_one);
      if (ok && at_one && size == kSearchSizes[std::size(kSearchSizes) - 1]) ok = MeasureEvicted(s, path, size);
      if (at_one) SetMarkerAtOne(path, false, saved);
      if (!ok) break;
    }
    ::unlink(sandbox.Target().c_str());
    ::unlink(path.c_str());
    if (!ok) break;
  }
  ::unlink(s.output.c_str());
  return ok;
}

// ---- System calls -----------------------------------------------------------------------

bool CountSystemCalls(const std::string& dovoze, const std::string& make_sample, const std::string& dir) {
  if (!Installed("/usr/bin/strace")) {
    Print({"system calls of a whole run", "not counted: strace is not installed", "≤ 60", std::nullopt, "", true});
    return true;
  }
  // The demo's sample: 40000 bytes, the block at 39000.
  Sandbox sandbox(dovoze, make_sample, {"--size", "40000", "--offset", "39000"});
  if (!sandbox.ok()) {
    std::fprintf(stderr, "%s\n", sandbox.error().c_str());
    return false;
  }
  const std::string counts = dir + "/strace.txt";
  PtyChild child({"/usr/bin/strace", "-f", "-c", "-o", counts, "--", sandbox.Binary()}, sandbox.Environment(),
                 sandbox.WorkDirectory());
  for (int question = 1; question <= 5; ++question) {
    auto bells = [question](const std::string& r) { return std::count(r.begin(), r.end(), '\a') >= question; };
    if (!child.ReadUntil(bells, milliseconds{20000})) {
      std::fprintf(stderr, "question %d never came\n", question);
      return false;
    }
    // The beep of 300 ms, then the question waits for its key.
    child.ReadUntil([](const std::string&) { return false; }, milliseconds{500});
    child.Send("\r");
  }
  if (!child.WaitExit(milliseconds{20000}) || child.received().find("DOVOZE ended normal") == std::string::npos) {
    std::fprintf(stderr, "the run did not end normally\n");
    return false;
  }
  std::istringstream report(ReadWhole(counts));
  std::string line;
  long calls = -1;
  while (std::getline(report, line)) {
    std::printf("%s\n", line.c_str());
    std::istringstream fields(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
    if (!words.empty() && words.back() == "total" && words.size() >= 4) calls = std::atol(words[3].c_str());
  }
  ::unlink(counts.c_str());
  if (calls < 0) {
    std::fprintf(stderr, "no total in strace's report\n");
    return false;
  }
  Print(RatioFigure("system calls of a whole run, 40 KB sample, Enter five times (strace -c)", std::to_string(calls),
                    "≤ 60", static_cast<double>(calls), 60, 1.0, true));
  return true;
}

}  // namespace
}  // namespace dovoze::bench

int main(int argc, char** argv) {
  using namespace dovoze::bench;
  if (argc != 5) {
    std::fprintf(stderr, "usage: program_speed DOVOZE MAKE_SAMPLE_VOV MINIMAL_HEADER SEARCH_LIMIT\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dovoze-speed-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  Sandbox sandbox(argv[1], argv[2], {"--size", "40000", "--offset", "39000"});
  std::size_t header_length = 0;
  char minimal[PATH_MAX], limit[PATH_MAX];
  for (auto [given, path] : {std::pair{argv[3], minimal}, std::pair{argv[4], limit}}) {
    if (::realpath(given, path) == nullptr) {
      std::perror(given);
      return 1;
    }
  }
  bool ok = sandbox.ok() && MeasureStartUp(sandbox, minimal, header_length);
  ok = CountSystemCalls(argv[1], argv[2], dir) && ok;
  ok = ok && MeasureSearch(argv[1], argv[2], limit, dir, header_length);
  ::rmdir(dir.c_str());
  return ok ? 0 : 1;
}
