#pragma once
// The concordance engine's answer to the one-text plot hook (documents/one_text_plot.h): a
// concordance document runs the words over the one text and its dispersion plot gives the rows.

namespace phrasel {

// Installs the runner. During a run the settings library's concordance settings (the per-search-
// word line limit lifted, punctuation skipped) and text conversion options (none: the text is
// only read) are changed, and put back as they were afterwards, however the run ends.
void InstallOneTextPlotRunner();

} // namespace phrasel
