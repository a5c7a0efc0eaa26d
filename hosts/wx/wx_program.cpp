#include "hosts/wx/wx_program.h"

#include <wx/app.h>

#include <utility>

#include "hosts/wx/widget_metrics.h"

namespace qb {
namespace {

class CHostApp final : public wxApp {
 public:
  explicit CHostApp(std::function<int()> fnRun) : m_fnRun(std::move(fnRun)) {}
  // The programs take no command line: the toolkit's own options are all it reads.
  bool OnInit() override {
    ApplyCompactWidgetMetrics();
    return true;
  }
  int OnRun() override { return m_fnRun(); }

 private:
  std::function<int()> m_fnRun;
};

}  // namespace

int RunWxProgram(int argc, char** argv, std::function<int()> fnRun) {
  wxApp::SetInstance(new CHostApp(std::move(fnRun)));
  return wxEntry(argc, argv);
}

}  // namespace qb
