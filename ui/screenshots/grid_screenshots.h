#pragma once
// The result grid's screenshots (phrasel-screenshots).

#include <filesystem>
#include <functional>
#include <string>

#include "platform/types.h"

class QWidget;

namespace phrasel {

class T_WholePhraselHolder;
class TGridWidget;

// Checks the grid's heading row as painted: the row holds every heading's wrapped lines (false,
// with a message naming the picture and the heading, when one is cut off below); a heading that
// only fits elided is reported as a note.
bool CheckHeadings(TGridWidget& widget, const std::string& name);

class TQBBaseDataClass;

// Saves the grid over a list of the given type (1100 x 520, rows of lines_per_row lines, column
// wide_col widened to wide_width when given) through save; an empty list is left out with a
// note (a small corpus may give a list no entries), no list is a failure.
bool SaveListGrid(TQBBaseDataClass* list, TListType type, const std::filesystem::path& out, const std::string& name,
                  const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save,
                  int32_t lines_per_row = 1, int32_t wide_col = -1, int32_t wide_width = 0);

// Runs a concordance of word over the corpus's texts and hands the document to use; false when
// the run could not be made, else use's answer.
bool WithSampleConcordance(const std::filesystem::path& corpus, UnicodeStringView word,
                           const std::function<bool(T_WholePhraselHolder&)>& use);
// Saves the grid over the concordance and over each list derived from it.
bool RenderDocumentGrids(T_WholePhraselHolder& document, const std::filesystem::path& out,
                         const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

// Makes a concordance of the corpus, computes each derived list and saves the grid over each
// through save. False when a list could not be made or saved.
bool RenderResultGrids(const std::filesystem::path& corpus, const std::filesystem::path& out,
                       const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save);

} // namespace phrasel
