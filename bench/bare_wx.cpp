// The floor of a window's start-up with this toolkit: one frame with a button, built with the
// same compiler, flags and toolkit libraries as the programs, and nothing of their own. The
// button gives the first painted window the few colours that first_paint looks for. Like the
// programs it tells the toolkit to leave GL alone, so that the floor does not pay for loading
// a GL stack the programs never load.
//   first_paint <build>/bin/bare_wx
#include <stdlib.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

namespace {

class CBareApp final : public wxApp {
 public:
  bool OnInit() override {
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "bare_wx", wxDefaultPosition, wxSize(670, 520));
    new wxButton(pFrame, wxID_OK, "OK", wxPoint(20, 20));
    pFrame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CBareApp);

int main(int argc, char** argv) {
  setenv("GDK_GL", "disable", 0);
  return wxEntry(argc, argv);
}
