// The one-text plot hook (see one_text_plot.h).

#include "documents/one_text_plot.h"

#include <utility>

namespace phrasel {

namespace {

// The function-local static is built on first call, so a runner can be installed even from another
// file's static initialiser.
TOneTextPlotRunner& Runner() {
    static TOneTextPlotRunner runner;
    return runner;
}

} // namespace

void SetOneTextPlotRunner(TOneTextPlotRunner runner) {
    Runner() = std::move(runner);
}

bool OneTextPlotRunnerInstalled() {
    return static_cast<bool>(Runner());
}

bool RunOneTextPlot(const UnicodeString& text_name, const std::vector<UnicodeString>& words,
                    TOneTextPlotResult& result) {
    result = TOneTextPlotResult{};
    // Calling an empty std::function would throw std::bad_function_call, so this test comes first.
    if (!Runner())
        return false;
    return Runner()(text_name, words, result);
}

} // namespace phrasel
