// Every app test runs as the ui tests do: a fresh home, Qt's offscreen platform, one QApplication,
// the DejaVu font and a message handler that fails the test on a Qt warning.

#include "tests/ui/test_environment.cpp"
