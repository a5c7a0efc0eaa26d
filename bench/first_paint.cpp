// Starts a program and prints the milliseconds until its first window is on the screen with
// something painted in it: the window, found by its _NET_WM_PID, is viewable and shows at
// least kPaintedColours distinct colours. Works for any X program, so the programs here and
// other serial terminals are measured the same way. Usage: first_paint PROGRAM [ARG...]
// Prints "first_paint_ms=N" (or "first_paint_ms=timeout") and ends the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

namespace {

constexpr double kTimeoutSeconds = 20.0;
constexpr size_t kPaintedColours = 3;
constexpr int kSampleStep = 4;  // pixels between samples, both ways

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long WindowPid(Display* pDisplay, Window w, Atom pidAtom) {
  Atom type = None;
  int nFormat = 0;
  unsigned long nItems = 0, nAfter = 0;
  unsigned char* pData = nullptr;
  long nPid = -1;
  if (XGetWindowProperty(pDisplay, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &nFormat, &nItems,
                         &nAfter, &pData) == Success &&
      pData != nullptr && nItems == 1 && nFormat == 32) {
    nPid = *reinterpret_cast<long*>(pData);
  }
  if (pData != nullptr) XFree(pData);
  return nPid;
}

bool LooksPainted(Display* pDisplay, Window w) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(pDisplay, w, &attributes) || attributes.map_state != IsViewable ||
      attributes.width < 8 || attributes.height < 8) {
    return false;
  }
  XImage* pImage = XGetImage(pDisplay, w, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (pImage == nullptr) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() < kPaintedColours; y += kSampleStep) {
    for (int x = 0; x < attributes.width; x += kSampleStep) colours.insert(XGetPixel(pImage, x, y));
  }
  XDestroyImage(pImage);
  return colours.size() >= kPaintedColours;
}

// The viewable windows below w (toolkits wrap the program's window in frames of their own).
void CollectWindows(Display* pDisplay, Window w, std::vector<Window>* pOut) {
  Window root = 0, parent = 0;
  Window* pChildren = nullptr;
  unsigned int nChildren = 0;
  if (!XQueryTree(pDisplay, w, &root, &parent, &pChildren, &nChildren)) return;
  for (unsigned int i = 0; i < nChildren; ++i) pOut->push_back(pChildren[i]);
  if (pChildren != nullptr) XFree(pChildren);
}

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;  // windows come and go while we look at them
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_paint PROGRAM [ARG...]\n");
    return 2;
  }
  Display* pDisplay = XOpenDisplay(nullptr);
  if (pDisplay == nullptr) {
    std::fprintf(stderr, "first_paint: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Atom pidAtom = XInternAtom(pDisplay, "_NET_WM_PID", False);
  const double dStart = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double dPainted = -1;
  while (dPainted < 0 && Now() - dStart < kTimeoutSeconds) {
    std::vector<Window> windows;
    CollectWindows(pDisplay, DefaultRootWindow(pDisplay), &windows);
    for (Window w : windows) {
      if (WindowPid(pDisplay, w, pidAtom) == pid && LooksPainted(pDisplay, w)) {
        dPainted = Now();
        break;
      }
    }
    if (dPainted < 0) usleep(1000);
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  if (dPainted >= 0) {
    std::printf("first_paint_ms=%.1f\n", (dPainted - dStart) * 1000);
  } else {
    std::printf("first_paint_ms=timeout\n");
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(pDisplay);
  return dPainted >= 0 ? 0 : 1;
}
