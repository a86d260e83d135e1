// Start-up as a user feels it: the time from starting the real program to
// its main window being shown on the screen, under a virtual display (one
// Xvfb for the whole run, started here).
//
// Three programs are timed, in turn, several rounds:
//  - a bare Qt program that only shows a window (the floor),
//  - tavora with a fresh settings folder,
//  - tavora whose browser opens on a folder of 500 photos.
// Each run gets a new settings folder and is killed once its window is up.
// "Shown" is the moment the window is mapped with its title, watched from a
// connection of our own to the display (what "xdotool search --sync
// --onlyvisible --name" waits for, without its half-second polling).
//
// Targets: tavora under 1.5 x the floor, and the 500 photos adding no more
// than 150 ms. Medians are given.
//
// The photo folder is made once and kept (hard links to the 24
// photos the other benchmarks use): TAVORA_BENCH_DATA, else thumbs-data
// beside the program.

#include "BenchPhotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef TAVORA_EXE
#error "TAVORA_EXE: the program to time"
#endif
#ifndef TAVORA_FLOOR_EXE
#error "TAVORA_FLOOR_EXE: the bare window program"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 500;
constexpr int kRounds = 9;
constexpr double kRunTimeout = 60.0;

// A started program: its id, killed and reaped when the object goes.
struct TChild {
  pid_t Pid = 0;
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() { Stop(); }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGKILL);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = 0;
  }
};

// Starts Arguments with Environment ("NAME=value" each) and its output in
// LogFile; KeepFd stays open in the child. False when it cannot start.
bool Start(TChild& Child, const QStringList& Arguments, const std::vector<std::string>& Environment,
           const QString& LogFile, int KeepFd = -1) {
  std::vector<QByteArray> bytes;
  for (const QString& a : Arguments) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : Environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const QByteArray log = LogFile.toLocal8Bit();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  (void)KeepFd;  // inherited: opened without close-on-exec
  const int rc = posix_spawn(&Child.Pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Child.Pid = 0;
  return rc == 0;
}

// This process's environment with Overrides ("NAME=value") put in and the
// names in Drop left out.
std::vector<std::string> Environment(const std::vector<std::string>& Overrides, const std::vector<std::string>& Drop = {}) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const auto same = [&](const std::string& o) { return o.substr(0, o.find('=')) == name; };
    if (std::any_of(Overrides.begin(), Overrides.end(), same)) continue;
    if (std::find(Drop.begin(), Drop.end(), name) != Drop.end()) continue;
    out.push_back(entry);
  }
  out.insert(out.end(), Overrides.begin(), Overrides.end());
  return out;
}

// The virtual display: an Xvfb of our own, its number told through a pipe.
class TDisplay {
public:
  bool Open() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
      std::printf("error: Xvfb not found (package xvfb)\n");
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const bool started = Start(FServer, {xvfb, QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")},
                               Environment({}), QStringLiteral("/dev/null"), fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (started && poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      std::printf("error: Xvfb did not start\n");
      return false;
    }
    FName = ":" + number;
    FConnection = xcb_connect(FName.c_str(), nullptr);
    if (xcb_connection_has_error(FConnection)) {
      std::printf("error: cannot connect to %s\n", FName.c_str());
      return false;
    }
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    return true;
  }

  ~TDisplay() {
    if (FConnection) xcb_disconnect(FConnection);
  }

  const std::string& Name() const { return FName; }

  // True when a top-level window is mapped whose title starts with Title.
  bool Shows(const std::string& Title) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> names;
    for (int i = 0; i < count; ++i) {
      attributes.push_back(xcb_get_window_attributes(FConnection, children[i]));
      names.push_back(xcb_get_property(FConnection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256));
    }
    bool found = false;
    for (int i = 0; i < count; ++i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(FConnection, attributes[i], nullptr);
      xcb_get_property_reply_t* n = xcb_get_property_reply(FConnection, names[i], nullptr);
      if (a && n && a->map_state == XCB_MAP_STATE_VIEWABLE) {
        const std::string name(static_cast<const char*>(xcb_get_property_value(n)), xcb_get_property_value_length(n));
        if (name.rfind(Title, 0) == 0) found = true;
      }
      free(a);
      free(n);
    }
    free(tree);
    return found;
  }

private:
  TChild FServer;
  std::string FName;
  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FRoot = 0;
};

struct TCase {
  const char* Label;
  QString Program;
  std::string Title;
  QString Ini;  // the settings file the run starts with; empty: none
  std::vector<double> Ms;
};

// One start of Case: milliseconds until its window is shown, or -1.
double TimeOne(TDisplay& Display, const TCase& Case, const QString& LastLog) {
  QTemporaryDir dir;
  const QString home = dir.path() + QStringLiteral("/home"), run = dir.path() + QStringLiteral("/run");
  QDir().mkpath(home);
  QDir().mkpath(run);
  QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!Case.Ini.isEmpty()) {
    QFile ini(home + QStringLiteral("/tavora.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return -1;
    ini.write(Case.Ini.toUtf8());
  }
  const auto path = [&](const QString& p) { return p.toStdString(); };
  const std::vector<std::string> env = Environment(
      {"DISPLAY=" + Display.Name(), "QT_QPA_PLATFORM=xcb", "TAVORA_HOME=" + path(home), "HOME=" + path(home),
       "XDG_RUNTIME_DIR=" + path(run), "XDG_CONFIG_HOME=" + path(dir.path() + QStringLiteral("/config")),
       "XDG_DATA_HOME=" + path(dir.path() + QStringLiteral("/data")),
       "XDG_CACHE_HOME=" + path(dir.path() + QStringLiteral("/cache"))},
      {"WAYLAND_DISPLAY", "SESSION_MANAGER"});
  TChild child;
  const Clock::time_point start = Clock::now();
  if (!Start(child, {Case.Program}, env, LastLog)) return -1;
  for (;;) {
    if (Display.Shows(Case.Title)) break;
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    if (waited > kRunTimeout || waitpid(child.Pid, &status, WNOHANG) == child.Pid) {
      if (waited <= kRunTimeout) child.Pid = 0;
      return -1;
    }
    usleep(1000);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// kPhotos photos in Folder: hard links to the benchmark photos (copies
// where links cannot be made); made once.
QString PhotoFolder() {
  QString data = qEnvironmentVariable("TAVORA_BENCH_DATA");
  if (data.isEmpty()) data = QCoreApplication::applicationDirPath() + QStringLiteral("/thumbs-data");
  const QStringList photos = BenchPhotos::Pictures(data);
  const QString folder = data + QStringLiteral("/startup%1").arg(kPhotos);
  QDir().mkpath(folder);
  for (int i = 0; i < kPhotos; ++i) {
    const QString file = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
    if (QFileInfo::exists(file)) continue;
    const QString from = photos.at(i % photos.size());
    if (link(QFile::encodeName(from).constData(), QFile::encodeName(file).constData()) != 0) QFile::copy(from, file);
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = PhotoFolder();
  if (QDir(folder).entryList(QDir::Files).size() != kPhotos) {
    std::printf("error: %s does not hold %d photos\n", qPrintable(folder), kPhotos);
    return 1;
  }
  TDisplay display;
  if (!display.Open()) return 1;

  const QString quiet = QStringLiteral("[Dialogs]\nStart-up Dialog=false\n[Tips]\nSurpress All=true\n");
  std::vector<TCase> cases = {
      {"a bare Qt window (the floor)", QStringLiteral(TAVORA_FLOOR_EXE), "Floor - ", QString(), {}},
      {"tavora, fresh settings folder", QStringLiteral(TAVORA_EXE), "Untitled - Tavora", QString(), {}},
      {"tavora, browser on 500 photos", QStringLiteral(TAVORA_EXE), "Untitled - Tavora",
       quiet + QStringLiteral("[Saved]\nCurrent Path=%1\n").arg(folder), {}},
  };
  const QString log = QDir::tempPath() + QStringLiteral("/tavora-startup-bench.log");
  // A first start of each, not counted: the files are in the page cache.
  for (TCase& c : cases)
    if (TimeOne(display, c, log) < 0) {
      std::printf("error: %s never showed its window (its output: %s)\n", c.Label, qPrintable(log));
      return 1;
    }
  // In turn, starting each round with another program, so that a machine
  // getting busier or quieter weighs on all three alike.
  for (int round = 0; round < kRounds; ++round)
    for (size_t k = 0; k < cases.size(); ++k) {
      TCase& c = cases[(round + k) % cases.size()];
      const double ms = TimeOne(display, c, log);
      if (ms < 0) {
        std::printf("error: %s never showed its window (its output: %s)\n", c.Label, qPrintable(log));
        return 1;
      }
      c.Ms.push_back(ms);
    }

  const double floor = Median(cases[0].Ms), fresh = Median(cases[1].Ms), photos = Median(cases[2].Ms);
  std::printf("start-up to the main window shown, median of %d starts under Xvfb (min - max):\n", kRounds);
  for (const TCase& c : cases)
    std::printf("  %-32s %7.1f ms  (%.1f - %.1f)\n", c.Label, Median(c.Ms), *std::min_element(c.Ms.begin(), c.Ms.end()),
                *std::max_element(c.Ms.begin(), c.Ms.end()));
  std::printf("  fresh: %.2f x the floor (target under 1.50); 500 photos: %+.1f ms over fresh (target at most 150)\n",
              fresh / floor, photos - fresh);
  return fresh < 1.5 * floor && photos - fresh <= 150 ? 0 : 2;
}
