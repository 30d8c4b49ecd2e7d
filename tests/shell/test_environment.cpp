// Every shell test runs with a fresh home and XDG folders, so that nothing reads or writes the
// real user's settings.

#include "tests/support/temp_home_environment.h"

PHRASEL_TEMP_HOME_ENVIRONMENT("phrasel-shell-test")
