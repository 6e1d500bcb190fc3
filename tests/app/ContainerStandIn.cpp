// Test-only stand-in for the slide show container, used while the real one is not built: it
// closes as soon as it is run, so the program ends when the flow reaches the container.

#include "slideshow/PptContainerDlg.h"

CPptContainerDlg::CPptContainerDlg(const std::string&, int, float, int, int, bool, QWidget* parent) : QDialog(parent) {}
CPptContainerDlg::~CPptContainerDlg() = default;
int CPptContainerDlg::DoModal() { return 0; }
void RegisterContainerClass() {}
